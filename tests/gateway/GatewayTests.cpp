// Tests of the Vantrel gateway library as a host sees it: the library is
// loaded with dlopen and only its exported C functions are called. Gateway
// and proxy are real servers on 127.0.0.1 run by this process.
#include "LoopbackServer.h"
#include "TestSupport.h"

#include "vantrel.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace gwtest;

namespace {

// --- the library, loaded the way a host loads it ------------------------

struct Api {
    // Each member gets the exact type of the matching exported function through decltype, so every
    // call through it is checked against the library header. All members stay null until
    // LoadLibrary resolves them.
    decltype(&qxtelGetVersion) GetVersion = nullptr;
    decltype(&qxtelOpen) Open = nullptr;
    decltype(&qxtelClose) Close = nullptr;
    decltype(&qxtelGetErrorText) GetErrorText = nullptr;
    decltype(&qxtelSend) Send = nullptr;
    decltype(&qxtelSendEx) SendEx = nullptr;
    decltype(&qxtelQueryAccount) QueryAccount = nullptr;
    decltype(&qxtelSetRelay) SetRelay = nullptr;
    decltype(&qxtelSetMyServer) SetMyServer = nullptr;
    decltype(&qxtelQuickSetup) QuickSetup = nullptr;
    decltype(&qxtelQuickSend) QuickSend = nullptr;
};

// This table is filled once by LoadLibrary before any test runs. The tests call the library only
// through the read-only alias L below.
Api g_api;
// The handle from dlopen; Resolve looks every export up in it.
void* g_library = nullptr;
// The library path is kept so a test can check that no smsgate.ini is written into the library's
// own folder.
std::string g_libraryPath;
const Api& L = g_api;

// Looks up one exported symbol and stores it, cast to the slot's function type. It returns whether
// the symbol was found and prints the name when it was not.
template <typename Fn>
bool Resolve(Fn& slot, const char* name)
{
    slot = reinterpret_cast<Fn>(::dlsym(g_library, name));
    if (slot == nullptr)
        std::cout << "missing export " << name << std::endl;
    return slot != nullptr;
}

bool LoadLibrary(const char* path)
{
    g_libraryPath = path;
    // RTLD_NOW makes unresolved references inside the library fail at load time and not at the
    // first call. RTLD_LOCAL keeps its symbols out of the global namespace, as a host loading it
    // as a plugin would.
    g_library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr) {
        std::cout << "dlopen failed: " << ::dlerror() << std::endl;
        return false;
    }
    // The &= operator does not short-circuit, so each Resolve below still runs after a failure.
    // One run therefore reports every missing export, not just the first.
    bool ok = true;
    ok &= Resolve(g_api.GetVersion, "qxtelGetVersion");
    ok &= Resolve(g_api.Open, "qxtelOpen");
    ok &= Resolve(g_api.Close, "qxtelClose");
    ok &= Resolve(g_api.GetErrorText, "qxtelGetErrorText");
    ok &= Resolve(g_api.Send, "qxtelSend");
    ok &= Resolve(g_api.SendEx, "qxtelSendEx");
    ok &= Resolve(g_api.QueryAccount, "qxtelQueryAccount");
    ok &= Resolve(g_api.SetRelay, "qxtelSetRelay");
    ok &= Resolve(g_api.SetMyServer, "qxtelSetMyServer");
    ok &= Resolve(g_api.QuickSetup, "qxtelQuickSetup");
    ok &= Resolve(g_api.QuickSend, "qxtelQuickSend");
    return ok;
}

// --- fixtures -------------------------------------------------------------

// Error texts of the library, in the host code page (GBK).
const std::string kNoMobiles = "\xBD\xD3\xCA\xD5\xC8\xCB\xCA\xD6\xBB\xFA\xBA\xC5\xC2\xEB\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";  // 接收人手机号码不能为空
const std::string kNoText = "\xB7\xA2\xCB\xCD\xC4\xDA\xC8\xDD\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";  // 发送内容不能为空
// The network error text starts with the -3 code. The transport tests expect exactly this text
// whenever a call returns -3.
const std::string kNetwork = "-3: \xCD\xF8\xC2\xE7\xC1\xAC\xBD\xD3\xB4\xED\xCE\xF3";  // -3: 网络连接错误
// -1000: 请求已发出，未收到网关的应答 (the request left; its reply was lost)
const std::string kUnknown = "-1000: \xC7\xEB\xC7\xF3\xD2\xD1\xB7\xA2\xB3\xF6\xA3\xAC\xCE\xB4\xCA\xD5\xB5\xBD\xCD\xF8\xB9\xD8\xB5\xC4\xD3\xA6\xB4\xF0";
// -1001: 网关的应答无效： (followed by the reason)
const std::string kBadReply = "-1001: \xCD\xF8\xB9\xD8\xB5\xC4\xD3\xA6\xB4\xF0\xCE\xDE\xD0\xA7\xA3\xBA";
const std::string kGbkNiHao = "\xC4\xE3\xBA\xC3";  // 你好
const std::string kGbkFullWidthSemicolon = "\xA3\xBB";  // ；

// Opens a session on construction and fails the test if the handle is null. It closes the handle
// on destruction. Copying is deleted so each handle is closed exactly once. The implicit
// conversion lets a Session be passed straight to the exported functions.
class Session {
public:
    Session(const char* url, const char* user = "user", const char* pass = "pass")
        : m_handle(L.Open(url, user, pass))
    {
        REQUIRE(m_handle != nullptr);
    }
    // Delegates with the default credentials "user" and "pass", for tests that do not care what is
    // sent as the login.
    explicit Session(const std::string& url) : Session(url.c_str()) {}
    ~Session() { L.Close(m_handle); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    QXTEL_HANDLE get() const { return m_handle; }
    operator QXTEL_HANDLE() const { return m_handle; }
    // Copies the session's current error text into a std::string so it can be compared with the
    // expected byte strings.
    std::string Error() const { return L.GetErrorText(m_handle); }

private:
    QXTEL_HANDLE m_handle;
};

// A file beside the executable that is removed again at scope end.
class HostFile {
public:
    // Writes the file next to the executable when constructed and removes it when destroyed. The
    // library reads httpclient.ini and smsgate.ini from that folder, so the scope of a HostFile
    // decides which settings a test sees.
    HostFile(const std::string& name, std::string_view content) : m_path(ExeDir() + name)
    {
        WriteFile(m_path, content);
    }
    ~HostFile() { RemoveFile(m_path); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

private:
    std::string m_path;
};

std::string ProxyIni(int type, const std::string& server, int port)
{
    return "[HttpClient]\r\nProxyType=" + std::to_string(type) + "\r\nProxyServer=" + server
        + "\r\nProxyPort=" + std::to_string(port) + "\r\n";
}

// A gateway operation that answers with the integer at the start of the reply.
struct ValueOp {
    // The export's name, used only to label scopes in failure reports.
    const char* name;
    const char* page;
    // A captureless lambda converts to this plain function pointer, so the tables below need no
    // std::function.
    int (*call)(QXTEL_HANDLE);
};

// Lists the four operations whose result is the leading integer of the reply. The table is built
// once, on first use. The account query is left out because it reads a Left= field instead.
const std::vector<ValueOp>& ValueOps()
{
    static const std::vector<ValueOp> ops = {
        {"qxtelSend", "sendsms.asp", [](QXTEL_HANDLE h) { return L.Send(h, "13800000001", "hello", 0); }},
        {"qxtelSendEx", "flash_sendsms.asp", [](QXTEL_HANDLE h) { return L.SendEx(h, "13800000001", "hello", 0); }},
        {"qxtelSetRelay", "q_setrelay.asp", [](QXTEL_HANDLE h) { return L.SetRelay(h, "13900000000"); }},
        {"qxtelSetMyServer", "q_setrelay.asp", [](QXTEL_HANDLE h) { return L.SetMyServer(h, "http://own.example/"); }},
    };
    return ops;
}

// Every session operation that talks to the gateway.
const std::vector<ValueOp>& AllNetworkOps()
{
    // Copies the value operations and adds the account query, inside an immediately called lambda
    // so the static is built only once.
    static const std::vector<ValueOp> ops = [] {
        std::vector<ValueOp> v = ValueOps();
        v.push_back({"qxtelQueryAccount", "querycount.asp", [](QXTEL_HANDLE h) { return L.QueryAccount(h); }});
        return v;
    }();
    return ops;
}

// Formats the kernel thread id as eight zero-padded lowercase hex digits, the tag that starts each
// trace.log line. For example, thread id 4660 gives "00001234". The 16-byte buffer holds up to 15
// digits plus the terminator.
std::string ThreadTag()
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(::syscall(SYS_gettid)));
    return buf;
}

void Pause()
{
    // Lets the previous piece leave as its own packet; correctness does not
    // depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// The stand-in gateway on Python's http.server (python_gateway.py).
class PythonGateway {
public:
    // Starts python3 on the gateway script with the child's standard output sent into a pipe. It
    // then reads the first line the script prints as the listening port.
    PythonGateway()
    {
        int out[2];
        REQUIRE(::pipe(out) == 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child closes its copy of the read end, so only this process reads the port line.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = VANTREL_TEST_SOURCE_DIR "/python_gateway.py";
        std::string python = "python3";
        char* argv[] = {python.data(), script.data(), nullptr};
        const int rc = ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // On a failed spawn there is no child to stop. Only the read end has to be closed before
        // the test fails.
        if (rc != 0) {
            ::close(out[0]);
            REQUIRE(rc == 0);
        }
        std::string line;
        char c;
        // Reads one byte at a time and stops at the first newline, so only the port line is taken
        // from the pipe.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        // atoi yields 0 for an empty or non-numeric line, which the check below treats as a failed
        // start.
        m_port = std::atoi(line.c_str());
        if (m_port <= 0) {
            // Stops the child before failing, because the destructor does not run when the
            // constructor exits through a failed REQUIRE.
            Stop();
            REQUIRE(m_port > 0);
        }
    }
    ~PythonGateway() { Stop(); }
    PythonGateway(const PythonGateway&) = delete;
    PythonGateway& operator=(const PythonGateway&) = delete;
    // The gateway pages are served under /sms/ on the reported port.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/sms/"; }

private:
    // Sends SIGTERM, then waits so the child is reaped and not left as a zombie. The pid is reset
    // so a second Stop does nothing.
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }
    pid_t m_pid = 0;
    int m_port = 0;
};

// Returns the raw, still-encoded value of one query parameter. For example, target
// "/sendsms.asp?User=a%20b&Pass=p" with name "User" gives "a%20b". Searching for "?User=" or
// "&User=" keeps a name such as "XUser" from matching. "<missing>" never equals a real encoding.
std::string RawParam(const std::string& target, const std::string& name)
{
    const std::string key = name + "=";
    size_t at = target.find("?" + key);
    if (at == std::string::npos)
        at = target.find("&" + key);
    if (at == std::string::npos)
        return "<missing>";
    // The value starts after the one-character separator and the "name=" key. It ends at the next
    // & or at the end of the target.
    const size_t start = at + 1 + key.size();
    const size_t end = target.find('&', start);
    return target.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// =========================================================================
// Exports and session life cycle
// =========================================================================

TEST_CASE(exports, version_is_100)
{
    CHECK_EQ(L.GetVersion(), 100);
}

// Open must accept any address, including an empty, malformed, non-HTTP or null one. It must
// return a handle with no error text. The zero connection count at the end shows that even a live
// address is not contacted before an operation is called.
TEST_CASE(exports, open_records_any_address_without_contacting_it)
{
    LoopbackServer server(Answer(HttpReply("1")));
    // The null pointer is one of the tested addresses, not a loop terminator; the scope label
    // prints it as "(null)".
    const char* urls[] = {"", "not a url", "ftp://127.0.0.1/", "http://127.0.0.1:1/", nullptr};
    for (const char* url : urls) {
        Scope s(std::string("url ") + (url ? url : "(null)"));
        QXTEL_HANDLE h = L.Open(url, nullptr, nullptr);
        CHECK(h != nullptr);
        CHECK_EQ(std::string(L.GetErrorText(h)), std::string());
        CHECK_EQ(L.Close(h), 0);
    }
    QXTEL_HANDLE h = L.Open(server.Url().c_str(), "u", "p");
    CHECK(h != nullptr);
    CHECK_EQ(L.Close(h), 0);
    CHECK_EQ(server.Connections(), 0);
}

TEST_CASE(exports, close_accepts_null)
{
    CHECK_EQ(L.Close(nullptr), 0);
}

// Every network operation returns -1 on a null handle without connecting. GetErrorText of a null
// handle still returns a usable empty string and not a null pointer.
TEST_CASE(exports, null_handle_gives_minus_one)
{
    LoopbackServer server(Answer(HttpReply("1")));
    for (const ValueOp& op : AllNetworkOps()) {
        Scope s(op.name);
        CHECK_EQ(op.call(nullptr), -1);
    }
    const char* text = L.GetErrorText(nullptr);
    REQUIRE(text != nullptr);
    CHECK_EQ(std::string(text), std::string());
    CHECK_EQ(server.Connections(), 0);
}

// =========================================================================
// Argument checks of the send operations (-2)
// =========================================================================

TEST_CASE(arguments, empty_numbers_or_text_give_minus_two)
{
    // The expected error is held by reference to one of the global texts, which outlive the table.
    struct Row {
        const char* mobiles;
        const char* text;
        const std::string& error;
    };
    const Row rows[] = {
        {nullptr, "hello", kNoMobiles},
        {"", "hello", kNoMobiles},
        {nullptr, nullptr, kNoMobiles},  // numbers are checked first
        {"", "", kNoMobiles},
        {"13800000001", nullptr, kNoText},
        {"13800000001", "", kNoText},
    };
    LoopbackServer server(Answer(HttpReply("1")));
    using SendFn = int (*)(QXTEL_HANDLE, const char*, const char*, int);
    // Both send exports share one signature, so they are run over the same rows from one table.
    const std::pair<const char*, SendFn> sends[] = {{"qxtelSend", L.Send}, {"qxtelSendEx", L.SendEx}};
    for (const auto& [name, send] : sends) {
        for (const Row& row : rows) {
            Scope s(std::string(name) + " mobiles=" + (row.mobiles ? Show(row.mobiles) : "(null)")
                    + " text=" + (row.text ? Show(row.text) : "(null)"));
            // A fresh session for each row, because a session keeps its latest failure text and an
            // earlier row would otherwise show through.
            Session session(server.Url());
            CHECK_EQ(send(session, row.mobiles, row.text, 0), -2);
            CHECK_EQ(session.Error(), row.error);
        }
    }
    // No connection at all: the argument checks reject the call before any network work.
    CHECK_EQ(server.Connections(), 0);
}

// The last argument of both sends has no effect. Every value, including -1 and INT_MAX, still
// yields the server's 3.
TEST_CASE(arguments, reserved_argument_is_ignored)
{
    LoopbackServer server(Answer(HttpReply("3")));
    Session session(server.Url());
    const int reserved[] = {0, 1, -1, INT_MAX};
    for (int r : reserved) {
        Scope s("reserved " + std::to_string(r));
        CHECK_EQ(L.Send(session, "13800000001", "x", r), 3);
        CHECK_EQ(L.SendEx(session, "13800000001", "x", r), 3);
    }
}

// =========================================================================
// Gateway reply values
// =========================================================================

TEST_CASE(replies, value_at_start_of_reply_is_the_result)
{
    // "-7: 余额不足" (balance too low) in GBK.
    const std::string negativeGbk = "-7: \xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3";
    struct Row {
        std::string reply;
        int expected;
        bool becomesErrorText;
    };
    // The rows show how the reply is read. Leading whitespace is skipped and a plus sign is
    // allowed. A negative value also makes the whole reply the error text. A value too large for
    // int is clamped to INT_MAX. Text that does not start with a number, or a sign followed by a
    // space, gives -1001.
    const Row rows[] = {
        {"5", 5, false},
        {"0", 0, false},
        {"  12 messages accepted", 12, false},
        {"+8", 8, false},
        {"\r\n\t 4", 4, false},
        {"-1", -1, true},
        {negativeGbk, -7, true},
        {"  -12: bad password\r\n", -12, true},
        {"99999999999999999999", INT_MAX, false},
        // Not the gateway's number: a failure with its reason, never "0, accepted".
        {"<html><body>500 Internal Error</body></html>", -1001, false},
        {"", -1001, false},
        {"- 5", -1001, false},
        {"OK 5", -1001, false},
    };
    for (const ValueOp& op : ValueOps()) {
        for (const Row& row : rows) {
            Scope s(std::string(op.name) + " reply " + Show(row.reply));
            LoopbackServer server(Answer(HttpReply(row.reply)));
            Session session(server.Url());
            // An earlier failure sets the error text; a later success keeps it.
            CHECK_EQ(L.Send(session, "", "x", 0), -2);
            CHECK_EQ(op.call(session), row.expected);
            // A -1001 error text ends with a reason that this test does not fix, so only its fixed
            // prefix is compared.
            if (row.expected == -1001)
                CHECK_EQ(session.Error().substr(0, kBadReply.size()), kBadReply);
            else
                CHECK_EQ(session.Error(), row.becomesErrorText ? row.reply : kNoMobiles);
            // Exactly one request: the argument-check failure before it never reached the server.
            CHECK_EQ(server.Requests().size(), 1u);
        }
    }
}

// The handler cycles through four replies with a counter shared by every connection. The error
// text must follow the latest negative reply, whichever operation received it, and must survive
// the positive replies in between.
TEST_CASE(replies, error_text_keeps_latest_failure)
{
    int next = 0;
    const std::string replies[] = {"-5: first", "7", "-6: second", "8"};
    LoopbackServer server([&](Connection& c) {
        c.ReadRequest();
        c.Send(HttpReply(replies[next++ % 4]));
    });
    Session session(server.Url());
    CHECK_EQ(L.Send(session, "1", "a", 0), -5);
    CHECK_EQ(session.Error(), std::string("-5: first"));
    CHECK_EQ(L.Send(session, "1", "a", 0), 7);
    CHECK_EQ(session.Error(), std::string("-5: first"));
    CHECK_EQ(L.SetRelay(session, "1"), -6);
    CHECK_EQ(session.Error(), std::string("-6: second"));
    CHECK_EQ(L.SetMyServer(session, "1"), 8);
    CHECK_EQ(session.Error(), std::string("-6: second"));
}

TEST_CASE(replies, account_query_reads_field_left)
{
    struct Row {
        std::string reply;
        int expected;
        bool becomesErrorText;
    };
    // The rows show how Left is read. The field name is case-insensitive. Fields are split at &,
    // and only the text after the first ? is read. Values are percent-decoded. The first Left
    // wins, and a piece without = is skipped. A missing field gives -1, while an empty or
    // non-numeric value gives 0. A negative reply becomes the error text even when a Left field
    // follows.
    const Row rows[] = {
        {"Left=37", 37, false},
        {"left=37", 37, false},
        {"LEFT=37", 37, false},
        {"lEfT=37\r\n", 37, false},
        {"Left=12&Used=88", 12, false},
        {"Used=88&Left=12", 12, false},
        {"Used=88&Left=12&Total=100", 12, false},
        {"Account state?Left=12&Used=3", 12, false},
        {"?Left=12&Used=3", 12, false},
        {"a?b?Left=5", -1, false},  // only the text after the first "?" counts
        {"a?Left=5?b", 5, false},
        {"Left=%33%37", 37, false},
        {"Left=+37", 37, false},
        {"Left=1&Left=2", 1, false},
        {"Left&Left=6", 6, false},  // a piece without "=" is no field
        {"Lefty=3&Left=4", 4, false},
        {"Left=", 0, false},
        {"Left=abc", 0, false},
        {"Used=88", -1, false},
        {"Lefty=3", -1, false},
        {"", -1, false},
        {"Left", -1, false},
        {"<html>Left: 9</html>", -1, false},
        {"-5: account locked", -1, true},
        {"-5&Left=9", 9, true},
    };
    for (const Row& row : rows) {
        Scope s("reply " + Show(row.reply));
        LoopbackServer server(Answer(HttpReply(row.reply)));
        Session session(server.Url());
        CHECK_EQ(L.QueryAccount(session), row.expected);
        // Only the rows marked for it set an error text. Every other reply leaves the fresh
        // session's text empty.
        CHECK_EQ(session.Error(), row.becomesErrorText ? row.reply : std::string());
    }
}

// =========================================================================
// Exact request bytes
// =========================================================================

TEST_CASE(request_bytes, each_operation_sends_its_request)
{
    LoopbackServer server(Answer(HttpReply("1")));
    const std::string base = server.Url("/gw/");
    const std::string numbers = "13800000001;13800000002";
    // The text mixes a space, GBK bytes and an ampersand, so the expected encoding shows each of
    // them percent-escaped.
    const std::string text = "Hi " + kGbkNiHao + "&";
    const std::string encodedText = "Hi%20%C4%E3%BA%C3%26";
    // The login also goes through URL encoding: the space in "user 1" becomes %20 and the & in
    // "p&ss" becomes %26.
    const std::string account = "User=user%201&Pass=p%26ss";
    const std::string common = "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\n";
    Session session(base.c_str(), "user 1", "p&ss");

    // The plain send is an HTTP/1.0 GET with every field in the query string. The Host header
    // carries no port even though the server listens on a non-default one.
    CHECK_EQ(L.Send(session, numbers.c_str(), text.c_str(), 0), 1);
    CHECK_EQ(server.LastRequest(),
             "GET /gw/sendsms.asp?" + account + "&Mobile=13800000001%3B13800000002&Text=" + encodedText
                 + " HTTP/1.0\r\n" + common + "Host: 127.0.0.1\r\n\r\n");

    CHECK_EQ(L.SendEx(session, numbers.c_str(), text.c_str(), 0), 1);
    // Length=23 is the byte count of "13800000001;13800000002": 11 + 1 + 11.
    const std::string body = account + "&Mobile=13800000001%3B13800000002&Length=23&Text=" + encodedText;
    CHECK_EQ(server.LastRequest(),
             "POST /gw/flash_sendsms.asp HTTP/1.0\r\n" + common
                 + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                 + std::to_string(body.size()) + "\r\nHost: 127.0.0.1\r\n\r\n" + body);

    // A reply of "1" has no Left field, so the query returns -1 while its request is still
    // checked.
    CHECK_EQ(L.QueryAccount(session), -1);
    CHECK_EQ(server.LastRequest(),
             "GET /gw/querycount.asp?" + account + " HTTP/1.0\r\n" + common + "Host: 127.0.0.1\r\n\r\n");

    CHECK_EQ(L.SetRelay(session, "13900000000"), 1);
    CHECK_EQ(server.LastRequest(), "GET /gw/q_setrelay.asp?" + account + "&RelayMobile=13900000000 HTTP/1.0\r\n"
                                       + common + "Host: 127.0.0.1\r\n\r\n");

    CHECK_EQ(L.SetMyServer(session, "http://my.example/sms"), 1);
    // Even the dot is escaped as %2E: only letters and digits are sent as they are.
    CHECK_EQ(server.LastRequest(), "GET /gw/q_setrelay.asp?" + account
                                       + "&MyServer=http%3A%2F%2Fmy%2Eexample%2Fsms HTTP/1.0\r\n" + common
                                       + "Host: 127.0.0.1\r\n\r\n");
    // No cookie store on this platform: no Cookie header in any request.
    for (const std::string& r : server.Requests())
        CHECK(r.find("Cookie") == std::string::npos);
}

// The flash send's Length field counts the bytes of the numbers as given, not the text. Three
// 11-digit numbers with two semicolons give 35. "1 2" gives 3 whatever the 500-byte text.
TEST_CASE(request_bytes, flash_length_counts_number_bytes_not_text)
{
    LoopbackServer server(Answer(HttpReply("1")));
    Session session(server.Url());
    struct Row {
        std::string numbers;
        std::string text;
        std::string length;
    };
    const Row rows[] = {
        {"13800000001", "x", "11"},
        {"13800000001;13800000002;13800000003", kGbkNiHao + kGbkNiHao + kGbkNiHao, "35"},
        {"1 2", std::string(500, 't'), "3"},
        {std::string(40000, '9'), "x", "40000"},  // as given, before the cut
    };
    for (const Row& row : rows) {
        Scope s("numbers of " + std::to_string(row.numbers.size()) + " bytes");
        CHECK_EQ(L.SendEx(session, row.numbers.c_str(), row.text.c_str(), 0), 1);
        const ParsedRequest req = Parse(server.LastRequest());
        CHECK_EQ(Param(req.body, "Length"), row.length);
        // The Mobile field itself is cut to 32767 bytes, while Length still reports the uncut
        // 40000.
        CHECK_EQ(Param(req.body, "Mobile"), row.numbers.substr(0, 32767));
        CHECK_EQ(Param(req.body, "Text"), row.text);
        // The fourth header line is Content-Length, following Accept, User-Agent and Content-Type.
        // It must match the body actually sent.
        CHECK_EQ(req.headers.at(3), "Content-Length: " + std::to_string(req.body.size()));
    }
}

// Every byte other than ASCII letters and digits becomes an uppercase %XX. Values are cut to 32767
// raw bytes before encoding. So a GBK pair that straddles the cut keeps only its first byte, and
// 32767 spaces encode to 98301 characters.
TEST_CASE(request_bytes, url_encoding_of_values)
{
    struct Row {
        std::string value;
        std::string encoded;
    };
    const Row rows[] = {
        {"azAZ09", "azAZ09"},
        {"a b&c", "a%20b%26c"},
        {"-_.~!*'()+=%?/;:", "%2D%5F%2E%7E%21%2A%27%28%29%2B%3D%25%3F%2F%3B%3A"},
        {"\n\r\t\x01", "%0A%0D%09%01"},
        {"\x7F\x80\xFF", "%7F%80%FF"},
        {"\xD6\xD0\xCE\xC4", "%D6%D0%CE%C4"},  // 中文 in GBK
        {std::string(32767, 'a'), std::string(32767, 'a')},
        {std::string(40000, 'a'), std::string(32767, 'a')},
        {std::string(32766, 'b') + "\xD6\xD0", std::string(32766, 'b') + "%D6"},
        {std::string(32767, ' ') + "zz", [] {
             std::string s;
             for (int i = 0; i < 32767; ++i)
                 s += "%20";
             return s;
         }()},
    };
    LoopbackServer server(Answer(HttpReply("1")));
    for (const Row& row : rows) {
        Scope s("value " + Show(row.value));
        // The same value is also used as the user name, so the User field must get the same cut
        // and encoding as Text.
        Session session(server.Url().c_str(), row.value.c_str(), "p");
        CHECK_EQ(L.Send(session, "1", row.value.c_str(), 0), 1);
        const std::string target = Parse(server.LastRequest()).target;
        CHECK_EQ(RawParam(target, "Text"), row.encoded);
        CHECK_EQ(RawParam(target, "User"), row.encoded);
    }
}

// The request path keeps the base URL's folders, and the scheme is matched in any case. The Host
// header is the host as written in the URL, so "localhost" is sent as it is after being resolved.
TEST_CASE(request_bytes, url_parts)
{
    LoopbackServer server(Answer(HttpReply("1")));
    const std::string port = std::to_string(server.Port());
    struct Row {
        std::string base;
        std::string requestLineStart;
        std::string host;
    };
    const Row rows[] = {
        {"http://127.0.0.1:" + port + "/", "GET /sendsms.asp?", "127.0.0.1"},
        {"http://127.0.0.1:" + port + "/a/b/", "GET /a/b/sendsms.asp?", "127.0.0.1"},
        {"HTTP://127.0.0.1:" + port + "/gw/", "GET /gw/sendsms.asp?", "127.0.0.1"},
        {"http://localhost:" + port + "/gw/", "GET /gw/sendsms.asp?", "localhost"},  // name lookup
    };
    for (const Row& row : rows) {
        Scope s("base " + row.base);
        Session session(row.base);
        CHECK_EQ(L.Send(session, "1", "x", 0), 1);
        const ParsedRequest req = Parse(server.LastRequest());
        CHECK_EQ(req.requestLine.substr(0, row.requestLineStart.size()), row.requestLineStart);
        CHECK_EQ(req.headers.back(), "Host: " + row.host);
    }
}

// =========================================================================
// Reading the reply: framing, packets, content types
// =========================================================================

TEST_CASE(reply_framing, header_and_body_in_any_packets)
{
    // A header announcing a one-byte body; rows append the body or split the header across pieces.
    const std::string header5 = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1\r\n\r\n";
    // The body is "12" followed by 100000 spaces. The leading number is 12, and the rest only
    // makes the reply large.
    const std::string bigBody = "12" + std::string(100000, ' ');
    struct Row {
        const char* what;
        std::vector<std::string> pieces;  // sent with a pause in between
        int expected;
    };
    // Each row's pieces are sent with a pause between them. The reply must be found however the
    // header and body are split. Only a status in the 2xx range with a text content type is an
    // answer. A body longer than its Content-Length is read whole, so "123" gives 123.
    const Row rows[] = {
        {"length, one packet", {header5 + "5"}, 5},
        {"length, body in a later packet", {header5, "5"}, 5},
        {"length, blank line split", {header5.substr(0, header5.size() - 1), "\n5"}, 5},
        {"length, blank line split after CR", {header5.substr(0, header5.size() - 3), "\r", "\n\r\n5"}, 5},
        {"header in small pieces",
         {"HTTP/1.0 200 OK\r\nCont", "ent-Type: text/ht", "ml\r\nContent-Length: 2", "\r\n\r\n", "4", "2"},
         42},
        {"length, large body", {HttpReply(bigBody)}, 12},
        {"length, large body in pieces",
         {HttpReply(bigBody).substr(0, 30000), HttpReply(bigBody).substr(30000)},
         12},
        {"no length, body with header", {HttpReply("9", false)}, 9},
        {"no length, body in a later packet", {HttpReply("", false), "-7"}, -7},
        {"no length, header only", {HttpReply("", false)}, -1001},
        {"status 500 is no answer", {HttpReply("8", true, "text/html", "500 Internal Server Error")}, -1001},
        {"status 404 is no answer", {HttpReply("-4: no such page", true, "text/html", "404 Not Found")}, -1001},
        {"status 202 is an answer", {HttpReply("3", true, "text/html", "202 Accepted")}, 3},
        {"no status line", {"Content-Type: text/html\r\nContent-Length: 1\r\n\r\n5"}, -1001},
        {"text content type with charset", {HttpReply("6", true, "text/plain; charset=gbk")}, 6},
        {"binary content type", {HttpReply("6", true, "application/octet-stream")}, -1001},
        {"no content type", {HttpReply("6", true, "")}, -1001},
        {"body longer than announced", {header5 + "123"}, 123},
    };
    for (const Row& row : rows) {
        Scope s(row.what);
        LoopbackServer server([&](Connection& c) {
            // An empty read means no request arrived on this connection, so no reply is sent.
            if (c.ReadRequest().empty())
                return;
            for (size_t i = 0; i < row.pieces.size(); ++i) {
                if (i > 0)
                    Pause();
                c.Send(row.pieces[i]);
            }
        });
        Session session(server.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), row.expected);
    }
}

TEST_CASE(reply_framing, without_length_the_body_runs_to_the_close)
{
    // The header arrives alone and the gateway's refusal follows: the
    // refusal is the answer (it used to be read as an empty body, "0",
    // and the row was taken for sent).
    const std::string busy = "-9: \xCF\xB5\xCD\xB3\xC3\xA6";  // -9: 系统忙
    struct Row {
        std::string body;
        int send;
        int query;
    };
    // Each body follows a header sent alone, with no length. "77" is a send result but has no Left
    // field, so the query gives -1. "Left=5" is a query answer but no send number, so the send
    // gives -1001.
    const Row rows[] = {{busy, -9, -1}, {"77", 77, -1}, {"Left=5", -1001, 5}};
    for (const Row& row : rows) {
        Scope s("body " + Show(row.body));
        LoopbackServer server([&](Connection& c) {
            c.ReadRequest();
            c.Send(HttpReply("", false));
            Pause();
            c.Send(row.body);
        });
        Session session(server.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), row.send);
        // Only gateway refusals become the error text verbatim. A -1001 text starts with its own
        // prefix and is checked elsewhere.
        if (row.send < 0 && row.send != -1001)
            CHECK_EQ(session.Error(), row.body);
        CHECK_EQ(L.QueryAccount(session), row.query);
    }
}

TEST_CASE(reply_framing, reply_before_post_body_is_read)
{
    // The gateway answers as soon as it has the header of the flash send.
    LoopbackServer server([](Connection& c) {
        // The server reads only the header and answers at once. The 30000-byte body is never read,
        // yet the reply must still be taken.
        c.ReadHeader();
        c.Send(HttpReply("15"));
        c.WaitForPeerClose();
    });
    Session session(server.Url());
    const std::string text(30000, 'x');
    CHECK_EQ(L.SendEx(session, "13800000001", text.c_str(), 0), 15);
}

TEST_CASE(reply_framing, binary_body_goes_to_temporary_file)
{
    char name[64];
    // The expected file name is "http" plus the process id as four hex digits and ".tmp", placed
    // in TMPDIR.
    std::snprintf(name, sizeof name, "http%04x.tmp", static_cast<unsigned>(::getpid()));
    const std::string tmp = std::string(std::getenv("TMPDIR")) + "/" + name;
    // Clears any file left by an earlier run, so only this run's download can satisfy the check.
    RemoveFile(tmp);
    bool sawPartialFile = false;
    LoopbackServer server([&](Connection& c) {
        c.ReadRequest();
        // The announced body is six bytes, but only the first three are sent now.
        c.Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 6\r\n\r\n42A");
        // The first body bytes must reach the file before the rest is sent.
        for (int i = 0; i < 2000 && !sawPartialFile; ++i) {
            sawPartialFile = ReadFile(tmp) == "42A";
            if (!sawPartialFile)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        c.Send("BCD");
    });
    Session session(server.Url());
    // A binary content type never yields a result, whatever the body starts with.
    CHECK_EQ(L.Send(session, "1", "x", 0), -1001);  // the body never becomes response text
    CHECK(sawPartialFile);
    bool exists = true;
    ReadFile(tmp, &exists);
    CHECK(!exists);  // removed with the client
}

TEST_CASE(reply_framing, chunked_bodies_are_read_whole_or_not_at_all)
{
    // A proxy in front of the gateway may answer the HTTP/1.0 request in
    // chunks. The first body line is then a chunk size ("1f"), never the
    // gateway's number: only the decoded, complete body is the answer, and a
    // chunked body cut short leaves the outcome unknown.
    // -4:余额不足，请及时充值后再发送 (31 bytes in GBK: 0x1f)
    const std::string refusal = "-4:\xD3\xE0\xB6\xEE\xB2\xBB\xD7\xE3\xA3\xAC\xC7\xEB\xBC\xB0\xCA\xB1\xB3\xE4\xD6\xB5\xBA\xF3\xD4\xD9\xB7\xA2\xCB\xCD";
    // The refusal must be exactly 0x1f bytes long, or the "1f" size line below would frame it
    // wrongly.
    REQUIRE(refusal.size() == 0x1f);
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string whole = header + "1f\r\n" + refusal + "\r\n0\r\n\r\n";
    struct Row {
        const char* what;
        std::vector<std::string> pieces;  // sent with a pause in between, then the close
        int send;
        std::string error;  // expected error text after the send
    };
    const Row rows[] = {
        {"refusal in one chunk", {whole}, -4, refusal},
        {"refusal in pieces across every boundary",
         {header.substr(0, 40), header.substr(40) + "1", "f\r", "\n-4:", refusal.substr(3, 9), refusal.substr(12) + "\r",
          "\n0\r\n", "\r\n"},
         -4, refusal},
        {"refusal in two chunks with an extension",
         {header + "2;name=x\r\n-4\r\n1D\r\n" + refusal.substr(2) + "\r\n0\r\nX-Trailer: 1\r\n\r\n"}, -4, refusal},
        {"lower-case transfer encoding, bare line feeds",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\ntransfer-encoding: Chunked\r\n\r\n2\n15\n0\n\n"}, 15, ""},
        {"chunked wins over a length",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
          "1\r\n7\r\n0\r\n\r\n"},
         7, ""},
        {"accepted, extra bytes after the last chunk", {header + "1\r\n9\r\n0\r\n\r\nrubbish"}, 9, ""},
        // Cut short: never a number from a fragment.
        {"only the size line", {header + "1f\r\n"}, -1000, kUnknown},
        {"part of the refusal", {header + "1f\r\n-4:\xD3\xE0\xB6\xEE"}, -1000, kUnknown},
        {"whole chunk but no last chunk", {header + "1f\r\n" + refusal + "\r\n"}, -1000, kUnknown},
        {"last chunk without its empty line", {header + "1\r\n5\r\n0\r\n"}, -1000, kUnknown},
        {"header only", {header}, -1000, kUnknown},
        // Broken framing: nothing of it is an answer.
        {"size is no number", {header + "zz\r\n5\r\n0\r\n\r\n"}, -1000, kUnknown},
        {"chunk longer than its size", {header + "1\r\n55\r\n0\r\n\r\n"}, -1000, kUnknown},
        {"size beyond any reply", {header + "fffffffffffffffff\r\n5"}, -1000, kUnknown},
        {"unknown transfer encoding",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\n5\r\n0\r\n\r\n"},
         -1000, kUnknown},
    };
    for (const Row& row : rows) {
        Scope s(row.what);
        LoopbackServer server([&](Connection& c) {
            if (c.ReadRequest().empty())
                return;
            for (size_t i = 0; i < row.pieces.size(); ++i) {
                if (i > 0)
                    Pause();
                c.Send(row.pieces[i]);
            }
        });
        Session session(server.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), row.send);
        CHECK_EQ(session.Error(), row.error);
    }

    // The account query reads its fields from the decoded body; a fragment
    // is no answer (-3: a query changes nothing at the gateway).
    struct QueryRow {
        const char* what;
        std::string reply;
        int expected;
    };
    const QueryRow queries[] = {
        {"whole", header + "4\r\nLeft\r\n3\r\n=12\r\n0\r\n\r\n", 12},
        {"cut short", header + "7\r\nLeft=12", -3},
    };
    for (const QueryRow& row : queries) {
        Scope s(std::string("query, ") + row.what);
        LoopbackServer server(Answer(row.reply));
        Session session(server.Url());
        CHECK_EQ(L.QueryAccount(session), row.expected);
    }

    // The same through the configured HTTP proxy (which relays the bytes).
    {
        Scope s("refusal through the proxy");
        LoopbackServer origin(Answer(whole));
        LoopbackProxy proxy;
        HostFile ini("httpclient.ini", ProxyIni(1, "127.0.0.1", proxy.Port()));
        Session session(origin.Url());
        CHECK_EQ(L.Send(session, "13800000001", "x", 0), -4);
        CHECK_EQ(session.Error(), refusal);
        CHECK_EQ(proxy.Requests().size(), 1u);
    }
}

// =========================================================================
// Transport failures (-3)
// =========================================================================

TEST_CASE(transport, bad_or_unreachable_address_gives_minus_three)
{
    LoopbackServer server(Answer(HttpReply("1")));
    const std::string live = std::to_string(server.Port());
    const std::string refused = std::to_string(ClosedPort());
    // No scheme, a non-HTTP scheme, a refused port, port 0, a port above 65535 and an empty host
    // all fail before any exchange. Some of these point at the live port, yet the zero connection
    // count shows none reached it.
    const std::string urls[] = {
        "",
        "127.0.0.1:" + live + "/gw/",
        "ftp://127.0.0.1:" + live + "/gw/",
        "https://127.0.0.1:" + live + "/gw/",
        "file:///tmp/",
        "http://127.0.0.1:" + refused + "/gw/",
        "http://127.0.0.1:0/gw/",
        "http://127.0.0.1:99999/gw/",
        "http://:" + live + "/gw/",
    };
    for (const std::string& url : urls) {
        for (const ValueOp& op : AllNetworkOps()) {
            Scope s(std::string(op.name) + " at " + url);
            Session session(url);
            CHECK_EQ(op.call(session), -3);
            CHECK_EQ(session.Error(), kNetwork);
        }
    }
    CHECK_EQ(server.Connections(), 0);
}

TEST_CASE(transport, broken_replies_give_minus_three)
{
    struct Row {
        const char* what;
        std::function<void(Connection&)> handler;
    };
    // Every one of them after the whole request was written: the gateway
    // may have sent the message, so the outcome is unknown (-1000), not
    // "not sent" (-3). The account query changes nothing: -3.
    const Row rows[] = {
        {"closed without reply", [](Connection& c) { c.ReadRequest(); }},
        {"reset", [](Connection& c) { c.ReadRequest(); c.Abort(); }},
        {"closed inside the header",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Len");
         }},
        {"header without blank line",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n");
         }},
        {"closed before the announced length",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n\r\n123");
         }},
        {"reset inside the body",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n\r\n123");
             Pause();
             c.Abort();
         }},
    };
    for (const Row& row : rows) {
        for (const ValueOp& op : AllNetworkOps()) {
            Scope s(std::string(row.what) + ", " + op.name);
            LoopbackServer server(row.handler);
            Session session(server.Url());
            // The account query changes nothing at the gateway, so a broken reply to it counts as
            // not done (-3), not as unknown.
            const bool query = std::string(op.name) == "qxtelQueryAccount";
            CHECK_EQ(op.call(session), query ? -3 : -1000);
            CHECK_EQ(session.Error(), query ? kNetwork : kUnknown);
        }
    }
    // Closed before the request was read: it may or may not have left whole
    // (the peer's close races the write), but never counts as accepted.
    LoopbackServer server([](Connection&) {});
    Session session(server.Url());
    const int r = L.Send(session, "1", "x", 0);
    CHECK(r == -3 || r == -1000);
}

TEST_CASE(transport, silent_server_times_out)
{
    // Shortened wait for this test; the library's default is 90 seconds.
    HostFile ini("httpclient.ini", "[HttpClient]\r\nTimeout=300\r\n");
    struct Row {
        const char* what;
        std::function<void(Connection&)> handler;
    };
    const Row rows[] = {
        {"accepts and never answers", [](Connection& c) { c.ReadRequest(); c.WaitForPeerClose(); }},
        {"accepts and never reads", [](Connection& c) { c.WaitForPeerClose(); }},
        {"stops inside the header",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\n");
             c.WaitForPeerClose();
         }},
        {"stops inside the body",
         [](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n12");
             c.WaitForPeerClose();
         }},
    };
    for (const Row& row : rows) {
        Scope s(row.what);
        LoopbackServer server(row.handler);
        Session session(server.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), -1000);
        CHECK_EQ(session.Error(), kUnknown);
        CHECK_EQ(L.QueryAccount(session), -3);
        // Two connections, one per call, show that neither the send nor the query is retried after
        // the wait runs out.
        CHECK_EQ(server.Connections(), 2);
    }
}

TEST_CASE(transport, replies_past_the_limits_are_cut_off)
{
    // A broken or hostile gateway: it must neither fill the host's memory nor
    // hold the caller past the configured wait, whatever it sends.
    HostFile ini("httpclient.ini", "[HttpClient]\r\nTimeout=600\r\n");
    // A 64 KiB block, sent over and over until a send fails, which ends each handler once the
    // client has gone.
    const std::string chunk(64 * 1024, '7');
    struct Row {
        const char* what;
        std::function<void(Connection&)> handler;
        int expected;
    };
    const Row rows[] = {
        {"body streams forever",
         [&](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2000000000\r\n\r\n");
             while (c.Send(chunk)) {
             }
         },
         -1000},
        {"header never ends",
         [&](Connection& c) {
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nX-Padding: ");
             while (c.Send(chunk)) {
             }
         },
         -1000},
        {"body trickles past the wait",
         [](Connection& c) {
             // One byte well within every wait, forever: only a bound on the
             // whole request ends it.
             c.ReadRequest();
             c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2000000000\r\n\r\n1");
             do
                 std::this_thread::sleep_for(std::chrono::milliseconds(40));
             while (c.Send("2"));
         },
         -1000},
        {"a large reply inside the limit is read",
         [](Connection& c) {
             c.ReadRequest();
             // A reply of about 900 KiB must still be read whole. So the size bound lies above it
             // and only the endless replies above reach it.
             c.Send(HttpReply("25" + std::string(900 * 1024, ' ')));
         },
         25},
    };
    for (const Row& row : rows) {
        Scope s(row.what);
        LoopbackServer server(row.handler);
        Session session(server.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), row.expected);
        if (row.expected == -1000)
            CHECK_EQ(session.Error(), kUnknown);
    }
}

// =========================================================================
// HTTP proxy from httpclient.ini
// =========================================================================

TEST_CASE(proxy, requests_go_through_configured_proxy)
{
    LoopbackServer origin(Answer(HttpReply("Left=21")));
    LoopbackProxy proxy;
    HostFile ini("httpclient.ini", ProxyIni(1, "127.0.0.1", proxy.Port()));
    const std::string base = origin.Url("/gw/");
    Session session(base.c_str(), "u", "p");

    // Through the proxy, the request line carries the absolute URL while Host stays the gateway
    // host. The origin still sees the path-only request line.
    CHECK_EQ(L.QueryAccount(session), 21);
    const ParsedRequest viaProxy = Parse(proxy.Requests().at(0));
    CHECK_EQ(viaProxy.requestLine, "GET " + base + "querycount.asp?User=u&Pass=p HTTP/1.0");
    CHECK_EQ(viaProxy.headers.back(), std::string("Host: 127.0.0.1"));
    CHECK_EQ(Parse(origin.LastRequest()).requestLine, std::string("GET /gw/querycount.asp?User=u&Pass=p HTTP/1.0"));

    // SendEx sends Length=11 for the one 11-digit number. The query-style reply is no send result.
    CHECK_EQ(L.SendEx(session, "13800000001", "hi", 0), -1001);  // "Left=21" is no send result
    const ParsedRequest post = Parse(proxy.Requests().at(1));
    CHECK_EQ(post.requestLine, "POST " + base + "flash_sendsms.asp HTTP/1.0");
    CHECK_EQ(post.body, std::string("User=u&Pass=p&Mobile=13800000001&Length=11&Text=hi"));
    CHECK_EQ(origin.Requests().size(), 2u);
}

TEST_CASE(proxy, incomplete_settings_mean_direct_connection)
{
    LoopbackServer origin(Answer(HttpReply("4")));
    LoopbackProxy proxy;
    const std::string p = std::to_string(proxy.Port());
    // Each of these leaves the proxy unused. The file may be empty, set type 0, or have an empty
    // server, port 0, or no type. The settings may sit in another section or in none, or the type
    // may not be a number.
    const std::string contents[] = {
        "",
        ProxyIni(0, "127.0.0.1", proxy.Port()),
        ProxyIni(1, "", proxy.Port()),
        ProxyIni(1, "127.0.0.1", 0),
        "[HttpClient]\r\nProxyServer=127.0.0.1\r\nProxyPort=" + p + "\r\n",
        "[Other]\r\nProxyType=1\r\nProxyServer=127.0.0.1\r\nProxyPort=" + p + "\r\n",
        "ProxyType=1\r\nProxyServer=127.0.0.1\r\nProxyPort=" + p + "\r\n",
        "[HttpClient]\r\nProxyType=x\r\nProxyServer=127.0.0.1\r\nProxyPort=" + p + "\r\n",
    };
    for (const std::string& content : contents) {
        Scope s("httpclient.ini " + Show(content));
        HostFile ini("httpclient.ini", content);
        Session session(origin.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), 4);
        // A direct request uses the path-only form. An absolute URL here would mean the proxy
        // settings were applied.
        CHECK_EQ(Parse(origin.LastRequest()).target.substr(0, 4), std::string("/gw/"));
    }
    {
        Scope s("no httpclient.ini");
        Session session(origin.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), 4);
    }
    CHECK_EQ(proxy.Connections(), 0);
}

TEST_CASE(proxy, settings_read_like_a_profile)
{
    LoopbackServer origin(Answer(HttpReply("4")));
    LoopbackProxy proxy;
    const std::string p = std::to_string(proxy.Port());
    // Section and key names match in any case, and blanks around = and values are trimmed. Types 4
    // and 2 select the proxy as type 1 does. The first ProxyPort wins over a later one in the same
    // section and over a repeated section.
    const std::string contents[] = {
        "[httpclient]\r\nproxytype=4\r\nproxyserver=127.0.0.1\r\nproxyport=" + p + "\r\n",
        "\n[HttpClient]\nProxyType = 2\nProxyServer = 127.0.0.1 \nProxyPort = " + p + "\n",
        "[HttpClient]\r\nProxyType=1\r\nProxyServer=127.0.0.1\r\nProxyPort=" + p
            + "\r\nProxyPort=1\r\n[HttpClient]\r\nProxyPort=2\r\n",
    };
    int expectedConnections = 0;
    for (const std::string& content : contents) {
        Scope s("httpclient.ini " + Show(content));
        HostFile ini("httpclient.ini", content);
        Session session(origin.Url());
        CHECK_EQ(L.Send(session, "1", "x", 0), 4);
        // Each row must reach the proxy once more, so the count grows by one per row.
        CHECK_EQ(proxy.Connections(), ++expectedConnections);
    }
}

TEST_CASE(proxy, unreachable_proxy_gives_minus_three)
{
    LoopbackServer origin(Answer(HttpReply("4")));
    HostFile ini("httpclient.ini", ProxyIni(1, "127.0.0.1", ClosedPort()));
    Session session(origin.Url());
    for (const ValueOp& op : AllNetworkOps()) {
        Scope s(op.name);
        CHECK_EQ(op.call(session), -3);
        CHECK_EQ(session.Error(), kNetwork);
    }
    // A failing proxy does not fall back to a direct connection: the origin is never contacted.
    CHECK_EQ(origin.Connections(), 0);
}

// =========================================================================
// smsgate.ini and the quick exports
// =========================================================================

TEST_CASE(smsgate_ini, setup_writes_file_byte_for_byte)
{
    const std::string path = ExeDir() + "smsgate.ini";
    struct Row {
        const char* url;
        const char* user;
        const char* pass;
        std::string expected;
    };
    // The whole file is replaced and starts with a blank line. Backslashes are doubled, and CR and
    // LF become the two-character escapes \r and \n. Null arguments write empty values. For
    // example, "x\r\ny\\nz" is written as x\r\ny\\\\nz.
    const Row rows[] = {
        {"http://sms.example/gw/", "studio", "secret",
         "\r\n[SMSAgent]\r\nServerURL=http://sms.example/gw/\r\nUserName=studio\r\nUserPass=secret\r\n"},
        {nullptr, nullptr, nullptr, "\r\n[SMSAgent]\r\nServerURL=\r\nUserName=\r\nUserPass=\r\n"},
        {"http://h/a=b/", "a\\b", "x\r\ny\\nz",
         "\r\n[SMSAgent]\r\nServerURL=http://h/a=b/\r\nUserName=a\\\\b\r\nUserPass=x\\r\\ny\\\\nz\r\n"},
        {"", "\xD3\xB0\xC2\xA5", "=\\",
         "\r\n[SMSAgent]\r\nServerURL=\r\nUserName=\xD3\xB0\xC2\xA5\r\nUserPass==\\\\\r\n"},
    };
    for (const Row& row : rows) {
        Scope s(std::string("user ") + (row.user ? Show(row.user) : "(null)"));
        // The old file has another section, an extra key and 5000 trailing bytes. The expected
        // output shows that none of it survives, even though the new file is shorter.
        WriteFile(path, "[Other]\r\nKeep=me\r\n[SMSAgent]\r\nExtra=1\r\n" + std::string(5000, ';'));
        CHECK_EQ(L.QuickSetup(row.url, row.user, row.pass), 1);
        CHECK_EQ(ReadFile(path), row.expected);
    }
    RemoveFile(path);
}

TEST_CASE(smsgate_ini, files_live_beside_the_executable)
{
    LoopbackServer server(Answer(HttpReply("1")));
    const std::string elsewhere = ExeDir() + "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const auto previous = std::filesystem::current_path();
    // The working folder is switched to an empty subfolder, so any file written relative to it
    // would show up there.
    std::filesystem::current_path(elsewhere);
    const int written = L.QuickSetup(server.Url().c_str(), "u", "p");
    const int sent = L.QuickSend("1", "x");
    // The folder is restored right after the two calls, so the checks and later tests run from the
    // original one.
    std::filesystem::current_path(previous);

    CHECK_EQ(written, 1);
    CHECK_EQ(sent, 1);
    bool exists = false;
    ReadFile(ExeDir() + "smsgate.ini", &exists);
    CHECK(exists);
    ReadFile(ExeDir() + "trace.log", &exists);
    CHECK(exists);
    CHECK(std::filesystem::is_empty(elsewhere));
    CHECK(!std::filesystem::exists(std::filesystem::path(g_libraryPath).parent_path() / "smsgate.ini"));
    RemoveFile(elsewhere);
    RemoveFile(ExeDir() + "smsgate.ini");
}

TEST_CASE(smsgate_ini, setup_reports_file_that_cannot_be_created)
{
    const std::string path = ExeDir() + "smsgate.ini";
    // A directory at the file's path makes the write fail, which QuickSetup reports as 0.
    std::filesystem::create_directory(path);  // a directory cannot be opened as the file
    CHECK_EQ(L.QuickSetup("http://127.0.0.1/", "u", "p"), 0);
    RemoveFile(path);
}

TEST_CASE(smsgate_ini, setup_then_send_uses_values_written)
{
    LoopbackServer server(Answer(HttpReply("2")));
    struct Row {
        std::string folder;
        std::string user;
        std::string pass;
    };
    // Each user and password that QuickSetup writes must reach the gateway unchanged through
    // QuickSend. This includes =, backslashes, line breaks, literal escape text, edge blanks, and
    // text that looks like a section or key.
    const Row rows[] = {
        {"/gw/", "studio", "secret"},
        {"/g=w/", "a=b", "c==d="},
        {"/g\\w/", "back\\slash\\", "\\\\two"},
        {"/gw/", "line\r\nbreak", "cr\ronly\nlf"},
        {"/gw/", "\\r\\n literally", "x\\"},
        {"/gw/", " lead", "trail "},
        {"/gw/", "[SMSAgent]", "UserName=z"},
        {"/gw/", "\xD3\xB0\xC2\xA5", kGbkNiHao},
    };
    for (const Row& row : rows) {
        Scope s("user " + Show(row.user) + " pass " + Show(row.pass));
        const std::string url = server.Url(row.folder);
        CHECK_EQ(L.QuickSetup(url.c_str(), row.user.c_str(), row.pass.c_str()), 1);
        CHECK_EQ(L.QuickSend("13800000001", "hello"), 2);
        const ParsedRequest req = Parse(server.LastRequest());
        // The 11 is the length of "sendsms.asp", so the folder written to the file must be the one
        // requested.
        CHECK_EQ(req.target.substr(0, row.folder.size() + 11), row.folder + "sendsms.asp");
        CHECK_EQ(Param(req.target, "User"), row.user);
        CHECK_EQ(Param(req.target, "Pass"), row.pass);
    }
    RemoveFile(ExeDir() + "smsgate.ini");
}

TEST_CASE(smsgate_ini, reader_rules)
{
    LoopbackServer server(Answer(HttpReply("2")));
    const std::string url = "ServerURL=" + server.Url() + "\r\n";
    struct Row {
        const char* what;
        std::string content;
        std::string user;
        std::string pass;
    };
    // The rows show how the file is read. Leading blanks are trimmed but a value's own blanks are
    // kept. A key with a trailing blank does not match. The first key and the first matching
    // section win, even for keys missing from the first. Escapes \\, \r and \n are undone and
    // others are kept. A CR inside a line is dropped.
    const Row rows[] = {
        {"plain", "[SMSAgent]\r\n" + url + "UserName=u\r\nUserPass=p\r\n", "u", "p"},
        {"LF line ends", "[SMSAgent]\n" + url + "UserName=u\nUserPass=p", "u", "p"},
        {"names in any case", "[smsagent]\r\n" + url + "USERNAME=u\r\nuserpass=p\r\n", "u", "p"},
        {"leading blanks trimmed", "  [SMSAgent]\r\n\t" + url + "   UserName=u\r\n\t UserPass= p \r\n", "u", " p "},
        {"name not trimmed on the right", "[SMSAgent]\r\n" + url + "UserName =u\r\nUserPass=p\r\n", "", "p"},
        {"first key wins", "[SMSAgent]\r\n" + url + "UserName=u1\r\nusername=u2\r\nUserPass=p\r\n", "u1", "p"},
        {"first section wins",
         "[SMSAgent]\r\n" + url + "UserName=u1\r\n[SMSAgent]\r\nUserName=u2\r\nUserPass=p2\r\n", "u1", ""},
        {"lines before first section ignored", "UserName=x\r\nUserPass=y\r\n[SMSAgent]\r\n" + url, "", ""},
        {"other sections skipped",
         "[Other]\r\nUserName=x\r\n[SMSAgent]\r\n" + url + "UserName=u\r\n[More]\r\nUserPass=y\r\n", "u", ""},
        {"several opening brackets", "[[[SMSAgent]]\r\n" + url + "UserName=u\r\nUserPass=p\r\n", "u", "p"},
        {"text after closing bracket", "[SMSAgent] comment\r\n" + url + "UserName=u\r\n", "u", ""},
        {"bracket line without close is ignored",
         "[SMSAgent]\r\n" + url + "[Broken\r\nUserName=u\r\nUserPass=p\r\n", "u", "p"},
        {"key without =", "[SMSAgent]\r\n" + url + "UserName\r\nUserPass=p\r\n", "", "p"},
        {"empty lines skipped", "\r\n\r\n[SMSAgent]\r\n\r\n" + url + "\r\n\r\nUserName=u\r\n\r\nUserPass=p", "u", "p"},
        {"value holds =", "[SMSAgent]\r\n" + url + "UserName=a=b=\r\nUserPass==\r\n", "a=b=", "="},
        {"escapes undone", "[SMSAgent]\r\n" + url + "UserName=a\\\\b\\rc\\nd\r\nUserPass=\\\\\\\\\r\n",
         "a\\b\rc\nd", "\\\\"},
        {"unknown escape and trailing backslash stay", "[SMSAgent]\r\n" + url + "UserName=a\\tb\\\r\nUserPass=\\",
         "a\\tb\\", "\\"},
        {"stray CR removed", "[SMSAgent]\r\n" + url + "UserName=a\rb\r\r\nUserPass=p\r\n", "ab", "p"},
    };
    for (const Row& row : rows) {
        Scope s(row.what);
        HostFile ini("smsgate.ini", row.content);
        CHECK_EQ(L.QuickSend("13800000001", "hello"), 2);
        const ParsedRequest req = Parse(server.LastRequest());
        CHECK_EQ(Param(req.target, "User"), row.user);
        CHECK_EQ(Param(req.target, "Pass"), row.pass);
    }
}

TEST_CASE(smsgate_ini, missing_or_empty_url_gives_minus_three)
{
    // No file at all and a file without ServerURL both give -3.
    RemoveFile(ExeDir() + "smsgate.ini");
    CHECK_EQ(L.QuickSend("13800000001", "hello"), -3);
    HostFile ini("smsgate.ini", "[SMSAgent]\r\nUserName=u\r\n");
    CHECK_EQ(L.QuickSend("13800000001", "hello"), -3);
}

TEST_CASE(quick_send, number_list_normalisation)
{
    LoopbackServer server(Answer(HttpReply("3")));
    HostFile ini("smsgate.ini", "[SMSAgent]\r\nServerURL=" + server.Url() + "\r\nUserName=u\r\nUserPass=p\r\n");
    const std::string fw = kGbkFullWidthSemicolon;
    struct Row {
        std::string input;
        std::string sent;
    };
    // The full-width semicolon, a space, LF and CRLF each become a semicolon, and a lone CR is
    // dropped. Then one pass turns each ";;" into ";". So "1;;;;2" and "1 ; 2" both keep two
    // semicolons, and edge blanks become edge semicolons.
    const Row rows[] = {
        {"13800000001", "13800000001"},
        {"13800000001" + fw + "13800000002\r\n13800000003", "13800000001;13800000002;13800000003"},
        {"1;2", "1;2"},
        {"1 2", "1;2"},
        {"1\n2", "1;2"},
        {"1\r2", "12"},
        {"1\r\n2", "1;2"},
        {"1;;2", "1;2"},
        {"1; 2", "1;2"},
        {"1" + fw + "2", "1;2"},
        {"1" + fw + ";2", "1;2"},
        {"1 ; 2", "1;;2"},
        {"1;;;;2", "1;;2"},
        {"1\r\n\r\n2", "1;2"},
        {"1   2", "1;;2"},
        {" 1 ", ";1;"},
    };
    for (const Row& row : rows) {
        Scope s("numbers " + Show(row.input));
        CHECK_EQ(L.QuickSend(row.input.c_str(), "hello"), 3);
        CHECK_EQ(Param(Parse(server.LastRequest()).target, "Mobile"), row.sent);
    }
}

TEST_CASE(quick_send, results_pass_through)
{
    LoopbackServer server(Answer(HttpReply("-9: quota")));
    HostFile ini("smsgate.ini", "[SMSAgent]\r\nServerURL=" + server.Url() + "\r\n");
    CHECK_EQ(L.QuickSend("13800000001", "hello"), -9);
    CHECK_EQ(L.QuickSend(nullptr, "hello"), -2);
    CHECK_EQ(L.QuickSend("", "hello"), -2);
    CHECK_EQ(L.QuickSend("13800000001", nullptr), -2);
    // The three argument failures return -2 without sending, so only the first call reached the
    // server.
    CHECK_EQ(server.Requests().size(), 1u);
}

// =========================================================================
// trace.log
// =========================================================================

TEST_CASE(trace_log, request_lines_are_appended)
{
    const std::string path = ExeDir() + "trace.log";
    LoopbackServer withLength(Answer(HttpReply("1")));
    LoopbackServer withoutLength(Answer(HttpReply("1", false)));
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    struct Row {
        const char* what;
        std::string url;
        bool flash;
        std::vector<std::string> lines;
    };
    // Each request writes up to three step lines. A reply without a length ends without "read ok".
    // A refused or non-HTTP address writes nothing.
    const Row rows[] = {
        {"reply with length", withLength.Url(), false,
         {"send header", "send and recv header", "read ok"}},
        {"flash send", withLength.Url(), true, {"send header", "send and recv header", "read ok"}},
        {"reply without length", withoutLength.Url(), false, {"send header", "send and recv header"}},
        {"connection refused", refused, false, {}},
        {"not http", "ftp://127.0.0.1/", false, {}},
    };
    for (const Row& row : rows) {
        for (const bool otherThread : {false, true}) {
            Scope s(std::string(row.what) + (otherThread ? " (second thread)" : ""));
            const std::string before = ReadFile(path);
            std::string tag;
            // The tag is taken inside the lambda, so it is the id of the thread that actually made
            // the call.
            auto run = [&] {
                tag = ThreadTag();
                Session session(row.url);
                if (row.flash)
                    L.SendEx(session, "1", "x", 0);
                else
                    L.Send(session, "1", "x", 0);
            };
            if (otherThread)
                std::thread(run).join();
            else
                run();
            std::string expected;
            for (const std::string& line : row.lines)
                expected += tag + " CHttpClient::Request " + line + "\r\n";
            const std::string after = ReadFile(path);
            REQUIRE(after.size() >= before.size());
            // The log is only appended to. The old contents must stay as they were, byte for byte.
            CHECK_EQ(after.substr(0, before.size()), before);  // never truncated
            CHECK_EQ(after.substr(before.size()), expected);
        }
    }
}

// Two sessions send on two threads at once. Each added line must be a whole known line after an
// eight-character tag and a space, so lines mixed from both threads show up as unknown.
TEST_CASE(trace_log, parallel_sessions_write_whole_lines)
{
    LoopbackServer server(Answer(HttpReply("1")));
    const std::string path = ExeDir() + "trace.log";
    const size_t before = ReadFile(path).size();
    constexpr int kRounds = 10;
    int results[2][kRounds] = {};
    auto worker = [&](int index) {
        Session session(server.Url());
        for (int i = 0; i < kRounds; ++i)
            results[index][i] = L.Send(session, "1", "x", 0);
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    for (auto& row : results)
        for (int r : row)
            CHECK_EQ(r, 1);
    const std::string added = ReadFile(path).substr(before);
    size_t pos = 0;
    while (pos < added.size()) {
        const size_t eol = added.find("\r\n", pos);
        REQUIRE(eol != std::string::npos);
        const std::string line = added.substr(pos, eol - pos);
        const bool known = line.size() > 9 && line[8] == ' '
            && (line.substr(9) == "CHttpClient::Request send header"
                || line.substr(9) == "CHttpClient::Request send and recv header"
                || line.substr(9) == "CHttpClient::Request read ok");
        if (!known)
            CHECK_EQ(line, std::string("<a whole trace line>"));
        pos = eol + 2;
    }
}

// =========================================================================
// Against a gateway built on Python's standard HTTP server
// =========================================================================

TEST_CASE(interop, python_http_server_gateway)
{
    PythonGateway gateway;
    const std::string url = gateway.Url();
    Session session(url.c_str(), "studio", "secret");
    // These calls go to a separately written HTTP server, so request framing and reply reading are
    // checked against a server that is not the loopback test server.
    CHECK_EQ(L.Send(session, "13800000001;13800000002", ("Hi " + kGbkNiHao).c_str(), 0), 2);
    CHECK_EQ(L.SendEx(session, "13800000001;13800000002;13800000003", kGbkNiHao.c_str(), 0), 3);
    CHECK_EQ(L.QueryAccount(session), 6);
    CHECK_EQ(L.SetRelay(session, "13900000000"), 0);
    CHECK_EQ(L.SetMyServer(session, "http://own.example/"), 0);
    CHECK_EQ(session.Error(), std::string());

    Session wrong(url.c_str(), "studio", "guess");
    // A wrong password is refused by the gateway, and its whole reply becomes the session's error
    // text.
    CHECK_EQ(L.Send(wrong, "13800000001", "x", 0), -4);
    CHECK_EQ(wrong.Error(), std::string("-4: bad login"));

    CHECK_EQ(L.QuickSetup(url.c_str(), "studio", "secret"), 1);
    // After normalisation the number list holds four numbers, and the expected result is 4.
    CHECK_EQ(L.QuickSend(("1" + kGbkFullWidthSemicolon + "2 3\r\n4").c_str(), "x"), 4);
    RemoveFile(ExeDir() + "smsgate.ini");
}

int main(int argc, char** argv)
{
    // The library path is required, because no test can run until it is loaded.
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " <path of libvantrel.so> [group]\n";
        return 2;
    }
    // RunAll receives the loading step as a callback, and that step resolves every export.
    return gwtest::RunAll(argc, argv, [&] { return LoadLibrary(argv[1]); });
}
