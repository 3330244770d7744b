# What makes the build fast on a two-core machine, each used only when it is
# installed (scripts/install-deps.sh installs them; a machine without them
# builds the same program, slower):
#
# - ccache, through CMake's compiler launcher. Paths under the source folder
#   are hashed relative to it and the build folder is not hashed, so a fresh
#   clone in another folder (CI, a second work tree) reuses what any clone on
#   this machine compiled. The cache lives in ccache's default folder
#   (~/.cache/ccache), kept between runs.
# - mold, the linker, for every executable and shared library: most of the
#   build's links are test and bench programs over the same static libraries.
# - precompiled Qt headers, one set for the program's libraries and one for the
#   tests, each built once and reused by every target of its kind
#   (lumenta_precompile_qt() below).
#
# LUMENTA_CCACHE, LUMENTA_MOLD and LUMENTA_PCH switch each off (-D...=OFF).

option(LUMENTA_CCACHE "Compile through ccache when it is installed" ON)
option(LUMENTA_MOLD "Link with mold when it is installed" ON)
option(LUMENTA_PCH "Precompile the Qt headers every target includes" ON)

if(LUMENTA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(LUMENTA_CCACHE_PROGRAM ccache)
  find_program(LUMENTA_ENV_PROGRAM env)
  if(LUMENTA_CCACHE_PROGRAM AND LUMENTA_ENV_PROGRAM)
    set(_launcher
      ${LUMENTA_ENV_PROGRAM}
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      # The precompiled headers are hashed by their content; their time stamps
      # and the macros they define need not be.
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      # A precompiled header is large (over 100 MB with debug information):
      # its hash is kept by inode and time instead of being read at every
      # compile that uses it.
      CCACHE_INODECACHE=true
      ${LUMENTA_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
    message(STATUS "Compiler cache: ${LUMENTA_CCACHE_PROGRAM}")
  endif()
endif()

if(LUMENTA_MOLD)
  find_program(LUMENTA_MOLD_PROGRAM mold)
  if(LUMENTA_MOLD_PROGRAM)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=mold)
    check_cxx_source_compiles("int main() { return 0; }" LUMENTA_LINKS_WITH_MOLD)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(LUMENTA_LINKS_WITH_MOLD)
      add_link_options(-fuse-ld=mold)
      message(STATUS "Linker: mold")
    endif()
  endif()
endif()

# lumenta_precompile_qt(TARGET [TESTS]): TARGET uses the precompiled Qt
# headers. The first target of each kind builds them; every later one reuses
# that build (the flags of the program's targets agree: one build type, -fPIC
# from Qt, no target sets options that change the headers). TESTS is the
# tests' set, which adds QtTest.
function(lumenta_precompile_qt target)
  if(NOT LUMENTA_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(ARG_TESTS)
    set(owner_var LUMENTA_PCH_TEST_OWNER)
  else()
    set(owner_var LUMENTA_PCH_OWNER)
  endif()
  get_property(owner GLOBAL PROPERTY ${owner_var})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    return()
  endif()
  set(headers
    <QString> <QStringList> <QVariant> <QVariantMap> <QList> <QHash> <QMap>
    <QDate> <QDateTime> <QObject> <QPointer>
    <QSqlQuery> <QSqlRecord> <QSqlQueryModel> <QSqlError>
    <QWidget> <QDialog> <QLabel> <QLineEdit> <QPushButton> <QComboBox>
    <QCheckBox> <QTableView> <QHeaderView> <QBoxLayout> <QGridLayout>
    <QFormLayout> <QMessageBox> <QAbstractTableModel> <QTimer>
    <functional> <memory> <optional> <vector>)
  if(ARG_TESTS)
    list(APPEND headers <QTest> <QSignalSpy> <QTemporaryDir>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  set_property(GLOBAL PROPERTY ${owner_var} ${target})
endfunction()
