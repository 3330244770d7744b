// Minimal test harness for the gateway tests: named cases grouped by area,
// non-fatal CHECKs, fatal REQUIREs, and a run that isolates itself in a
// private directory (the library keeps its files beside the executable).
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gwtest {

struct TestCase {
    std::string group;
    std::string name;
    std::function<void()> body;
};

std::vector<TestCase>& Registry();

struct Registrar {
    Registrar(const char* group, const char* name, void (*fn)())
    {
        Registry().push_back({group, name, fn});
    }
};

struct FatalFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void RecordFailure(const char* file, int line, const std::string& message);

// Printable form of a byte string: non-printable bytes as \xNN.
std::string Show(std::string_view bytes);

template <typename T>
std::string ToText(const T& v)
{
    if constexpr (std::is_convertible_v<T, std::string_view>) {
        return "\"" + Show(std::string_view(v)) + "\"";
    } else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}

// Context line shown with failures inside table-driven loops.
class Scope {
public:
    explicit Scope(std::string what);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Path of the directory the test executable runs from, ending with "/".
std::string ExeDir();

std::string ReadFile(const std::string& path, bool* exists = nullptr);
void WriteFile(const std::string& path, std::string_view content);
void RemoveFile(const std::string& path);

// Runs the registered cases (all, or those of one group). Before running,
// the process copies itself into a fresh temporary directory and runs the
// copy there, so smsgate.ini, httpclient.ini and trace.log of this run are
// its own.
// setup runs in the isolated copy before the cases (e.g. to load the
// library); a false result ends the run as failed.
// Usage: <test> <library path> [group]
int RunAll(int argc, char** argv, const std::function<bool()>& setup);

}  // namespace gwtest

#define GW_CAT2(a, b) a##b
#define GW_CAT(a, b) GW_CAT2(a, b)

#define TEST_CASE(group, name)                                                        \
    static void GW_CAT(test_, GW_CAT(group, GW_CAT(_, name)))();                      \
    static ::gwtest::Registrar GW_CAT(reg_, GW_CAT(group, GW_CAT(_, name)))(          \
        #group, #name, &GW_CAT(test_, GW_CAT(group, GW_CAT(_, name))));               \
    static void GW_CAT(test_, GW_CAT(group, GW_CAT(_, name)))()

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond))                                                                  \
            ::gwtest::RecordFailure(__FILE__, __LINE__, "CHECK(" #cond ") failed");   \
    } while (0)

#define CHECK_EQ(actual, expected)                                                    \
    do {                                                                              \
        const auto& gw_a = (actual);                                                  \
        const auto& gw_e = (expected);                                                \
        if (!(gw_a == gw_e))                                                          \
            ::gwtest::RecordFailure(__FILE__, __LINE__,                               \
                std::string(#actual " == " #expected "\n      actual:   ")            \
                    + ::gwtest::ToText(gw_a) + "\n      expected: "                  \
                    + ::gwtest::ToText(gw_e));                                        \
    } while (0)

#define REQUIRE(cond)                                                                 \
    do {                                                                              \
        if (!(cond)) {                                                                \
            ::gwtest::RecordFailure(__FILE__, __LINE__, "REQUIRE(" #cond ") failed"); \
            throw ::gwtest::FatalFailure("required condition failed");                \
        }                                                                             \
    } while (0)
