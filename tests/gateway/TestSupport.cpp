/*
 * Collects test cases registered by static Registrar objects and runs them in a private copy of
 * the executable. RunAll first forks and execs a copy placed in a fresh temporary directory with a
 * marker variable set; the copy sees the marker, runs setup, then each selected case. A case fails
 * when g_failures grew while it ran; CHECKs only record, REQUIREs record and throw FatalFailure,
 * and Scope objects push context lines that every recorded failure prints.
 */
#include "TestSupport.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace gwtest {

namespace {

int g_failures = 0;
std::vector<std::string> g_scopes;
constexpr const char* kIsolatedEnv = "VANTREL_TEST_ISOLATED";

}  // namespace

std::vector<TestCase>& Registry()
{
    // Function-local static, so it exists before Registrar constructors in other files add to it
    // during static initialization.
    static std::vector<TestCase> cases;
    return cases;
}

void RecordFailure(const char* file, int line, const std::string& message)
{
    // Counting globally lets RunAll compare the total before and after each case; flushing keeps
    // the message if the process dies afterwards.
    ++g_failures;
    std::cout << "    " << file << ":" << line << ": " << message << "\n";
    for (const auto& s : g_scopes)
        std::cout << "      while: " << s << "\n";
    std::cout.flush();
}

std::string Show(std::string_view bytes)
{
    std::string out;
    char buf[8];
    size_t shown = 0;
    for (const char ch : bytes) {
        // Only the first 400 bytes are shown; a 500-byte input ends with "...(500 bytes)", giving
        // the full size.
        if (++shown > 400) {
            out += "...(" + std::to_string(bytes.size()) + " bytes)";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Backslashes are doubled so escapes in the output stay unambiguous.
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

Scope::Scope(std::string what)
{
    // Scopes nest as a stack; the destructor pops the innermost, also during unwinding from a
    // REQUIRE.
    g_scopes.push_back(std::move(what));
}

Scope::~Scope()
{
    g_scopes.pop_back();
}

std::string ExeDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Falls back to the current directory when /proc/self/exe cannot be read.
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

std::string ReadFile(const std::string& path, bool* exists)
{
    std::ifstream in(path, std::ios::binary);
    // exists reports whether the file could be opened; a missing file reads as empty.
    if (exists != nullptr)
        *exists = static_cast<bool>(in);
    if (!in)
        return std::string();
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Throws, so a failed write inside a test body is reported by RunAll as an unexpected
    // exception.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    // Removes files or whole directories; a missing path is ignored.
    std::filesystem::remove_all(path, ec);
}

namespace {

// Copies the executable into a fresh directory, runs the copy there and
// removes the directory afterwards (kept when VANTREL_TEST_KEEP is set).
int RunIsolated(int argc, char** argv)
{
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    // mkdtemp fills in the X's and creates the directory; exit code 2 marks harness errors rather
    // than test failures.
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = tmpl;
    const std::string copy = dir + "/gateway_host";
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy, ec);
    if (ec) {
        std::cerr << "cannot copy test executable: " << ec.message() << "\n";
        return 2;
    }
    // Gives the owner read, write and execute so the copy can be run.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    std::cout << "running in " << dir << std::endl;
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        ::setenv(kIsolatedEnv, "1", 1);
        ::setenv("TMPDIR", dir.c_str(), 1);
        std::vector<char*> args(argv, argv + argc);
        args[0] = const_cast<char*>(copy.c_str());
        args.push_back(nullptr);
        ::execv(copy.c_str(), args.data());
        std::perror("execv");
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (std::getenv("VANTREL_TEST_KEEP") == nullptr)
        std::filesystem::remove_all(dir, ec);
    // The child's exit code becomes this process's; death by a signal is reported and counts as a
    // failure.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    std::cout << "test process ended by signal " << WTERMSIG(status) << std::endl;
    return 1;
}

}  // namespace

int RunAll(int argc, char** argv, const std::function<bool()>& setup)
{
    if (std::getenv(kIsolatedEnv) == nullptr)
        return RunIsolated(argc, argv);
    if (!setup()) {
        std::cout << "gateway tests: setup failed" << std::endl;
        return 1;
    }

    // argv[1] is the library path for setup; argv[2], if present, selects one group.
    const std::string group = argc > 2 ? argv[2] : "";
    int passed = 0;
    int failed = 0;
    int ran = 0;
    for (const TestCase& tc : Registry()) {
        if (!group.empty() && tc.group != group)
            continue;
        ++ran;
        const int before = g_failures;
        std::cout << "[ RUN  ] " << tc.group << "." << tc.name << std::endl;
        try {
            // FatalFailure was already recorded, so it is only caught; any other std::exception is
            // recorded as a failure of the case.
            tc.body();
        } catch (const FatalFailure&) {
        } catch (const std::exception& e) {
            RecordFailure(__FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
        }
        // Drops leftover context so it is not printed with failures of the next case.
        g_scopes.clear();
        if (g_failures == before) {
            ++passed;
            std::cout << "[  OK  ] " << tc.group << "." << tc.name << std::endl;
        } else {
            ++failed;
            std::cout << "[ FAIL ] " << tc.group << "." << tc.name << std::endl;
        }
    }
    // No case ran, meaning the group name matched none.
    if (ran == 0) {
        std::cout << "unknown test group '" << group << "'" << std::endl;
        return 1;
    }
    std::cout << "gateway tests" << (group.empty() ? "" : " [" + group + "]") << ": " << passed << " passed, "
              << failed << " failed" << std::endl;
    // Exit code 0 only when every case that ran passed.
    return failed == 0 ? 0 : 1;
}

}  // namespace gwtest
