/*
 * Runs a real TCP HTTP test server on 127.0.0.1. The constructor binds a kernel-chosen port and
 * starts a thread whose Loop accepts connections one at a time, wraps each in a Connection, hands
 * it to the test's handler and then closes the socket. Connection reads through its own buffer and
 * records each request it reads on the server under a mutex, so the test thread can inspect them.
 * A pipe wakes the loop for shutdown in the destructor. LoopbackProxy reuses the same server with
 * a handler that rewrites an absolute-URL request and relays it to a loopback origin.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace gwtest {

namespace {

// Upper bound of any server-side wait, so that a broken client cannot hang
// the test run forever. Not a timing check.
constexpr int kSafetyWaitMs = 60000;

// Waits up to kSafetyWaitMs for data or EOF on fd, restarting the wait when a signal interrupts
// poll; false means the wait timed out or poll failed.
bool WaitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, kSafetyWaitMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

char Lower(char c)
{
    // ASCII-only case folding, so header names compare case-insensitively without locale effects.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t FindNoCase(std::string_view hay, std::string_view needle)
{
    // Plain scan returning the first offset where needle matches hay ignoring ASCII case; a needle
    // longer than hay can never match.
    if (needle.size() > hay.size())
        return std::string_view::npos;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Lower(hay[i + k]) == Lower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

long ContentLengthOf(std::string_view header)
{
    // The search includes the preceding CR LF so the name only matches at the start of a header
    // line.
    const size_t at = FindNoCase(header, "\r\ncontent-length:");
    if (at == std::string_view::npos)
        return 0;
    // 17 is the length of the searched marker, so the substring starts right after the colon;
    // strtol skips the spaces and stops at the CR, e.g. "Content-Length: 42\r\n" gives 42. A
    // missing header yields 0.
    return std::strtol(std::string(header.substr(at + 17, 20)).c_str(), nullptr, 10);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Any non-hex character gives -1, which Param uses to reject an escape.
    return -1;
}

int ConnectTo(int port)
{
    // Opens a connection to the given loopback port; a refused connection closes the socket and
    // returns -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool Connection::FillUntil(std::string_view marker)
{
    // Appends received data to m_buffer until it holds marker anywhere; bytes past the marker stay
    // buffered for the next read. Fails on timeout, orderly close (recv 0) or error, leaving what
    // arrived in the buffer.
    while (m_buffer.find(marker) == std::string::npos) {
        if (!WaitReadable(m_fd))
            return false;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
    return true;
}

std::string Connection::ReadHeader()
{
    if (!FillUntil("\r\n\r\n"))
        return std::string();
    // The blank line is kept in the returned header; only the body, if any, remains buffered.
    const size_t end = m_buffer.find("\r\n\r\n") + 4;
    std::string header = m_buffer.substr(0, end);
    m_buffer.erase(0, end);
    m_server.Record(header);
    return header;
}

std::string Connection::ReadRequest()
{
    if (!FillUntil("\r\n\r\n"))
        return std::string();
    const size_t end = m_buffer.find("\r\n\r\n") + 4;
    // A negative or absent Content-Length is treated as no body.
    const long length = ContentLengthOf(std::string_view(m_buffer).substr(0, end));
    // Keeps reading until header plus announced body are buffered, e.g. a 100-byte header
    // announcing 5 bytes needs 105; a timeout or close stops early and the shorter request is
    // returned as is.
    while (m_buffer.size() < end + static_cast<size_t>(length > 0 ? length : 0)) {
        if (!WaitReadable(m_fd))
            break;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        m_buffer.append(buf, static_cast<size_t>(n));
    }
    // Takes no more than header plus body, so bytes of a following pipelined request stay in
    // m_buffer.
    const size_t total = std::min(m_buffer.size(), end + static_cast<size_t>(length > 0 ? length : 0));
    std::string request = m_buffer.substr(0, total);
    m_buffer.erase(0, total);
    m_server.Record(request);
    return request;
}

bool Connection::Send(std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        // Loops because send may write only part; MSG_NOSIGNAL turns a closed peer into an error
        // return instead of SIGPIPE.
        const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Connection::WaitForPeerClose()
{
    for (;;) {
        // Returns on EOF, error or the safety timeout; data received meanwhile is discarded.
        if (!WaitReadable(m_fd))
            return;
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
    }
}

void Connection::Abort()
{
    // Linger on with zero timeout makes the close that Loop does after the handler returns send a
    // reset instead of FIN.
    linger lg{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

LoopbackServer::LoopbackServer(Handler handler) : m_handler(std::move(handler))
{
    // Port 0 in the zeroed address lets the kernel pick a free port, read back with getsockname.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The pipe's read end is polled by Loop alongside the listening socket, so the destructor can
    // stop it.
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("pipe");
    // Started last, after every field the loop reads is set.
    m_thread = std::thread([this] { Loop(); });
}

LoopbackServer::~LoopbackServer()
{
    const char c = 'x';
    // One byte makes the pipe readable; if a handler is running, join waits for it to return
    // first.
    [[maybe_unused]] ssize_t ignored = ::write(m_wake[1], &c, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string LoopbackServer::Url(std::string_view folder) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(folder);
}

void LoopbackServer::Loop()
{
    for (;;) {
        // Blocks without timeout; shutdown is checked before accepting, so a pending connection is
        // not taken once the wake byte arrived.
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents != 0)
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Counts accepted connections before the handler runs, so tests can tell how many
        // connections a client opened.
        ++m_connections;
        Connection conn(fd, *this);
        try {
            // Connections are served strictly one after another on this thread; exceptions from
            // the handler are dropped so one case cannot stop the server.
            m_handler(conn);
        } catch (...) {
        }
        ::close(fd);
    }
}

void LoopbackServer::Record(const std::string& request)
{
    // Called from the server thread while tests read from theirs, hence the lock; Requests returns
    // a copy.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
}

std::vector<std::string> LoopbackServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string LoopbackServer::LastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? std::string() : m_requests.back();
}

std::string HttpReply(std::string_view body, bool withLength, std::string_view contentType, std::string_view status)
{
    // Without Content-Length the body ends only when the server closes the connection, which Loop
    // does after the handler.
    std::string r = "HTTP/1.0 " + std::string(status) + "\r\n";
    r += "Server: loopback-test\r\n";
    if (!contentType.empty())
        r += "Content-Type: " + std::string(contentType) + "\r\n";
    if (withLength)
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "\r\n";
    r += body;
    return r;
}

LoopbackServer::Handler Answer(std::string reply)
{
    // Reply captured by value; nothing is sent if the peer closed before a full header arrived.
    return [reply](Connection& c) {
        if (c.ReadRequest().empty())
            return;
        c.Send(reply);
    };
}

LoopbackProxy::LoopbackProxy()
    : m_server([](Connection& client) {
          // ReadRequest records the client request, still in absolute form, on the proxy's own
          // server.
          const std::string request = client.ReadRequest();
          const ParsedRequest parsed = Parse(request);
          static constexpr std::string_view kScheme = "http://";
          if (parsed.target.compare(0, kScheme.size(), kScheme) != 0) {
              client.Send(HttpReply("proxy: absolute URL expected", true, "text/plain", "400 Bad Request"));
              return;
          }
          const size_t slash = parsed.target.find('/', kScheme.size());
          const std::string authority = parsed.target.substr(kScheme.size(), slash - kScheme.size());
          const std::string path = slash == std::string::npos ? "/" : parsed.target.substr(slash);
          const size_t colon = authority.find(':');
          const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
          if (authority.substr(0, colon) != "127.0.0.1") {
              client.Send(HttpReply("proxy: loopback only", true, "text/plain", "403 Forbidden"));
              return;
          }
          const int origin = ConnectTo(port);
          if (origin < 0) {
              client.Send(HttpReply("proxy: origin unreachable", true, "text/plain", "502 Bad Gateway"));
              return;
          }
          // Replaces the second word of the request line with the origin-form path and keeps the
          // rest, headers and body, unchanged.
          const size_t space1 = request.find(' ');
          const size_t space2 = request.find(' ', space1 + 1);
          const std::string forwarded = request.substr(0, space1 + 1) + path + request.substr(space2);
          ::send(origin, forwarded.data(), forwarded.size(), MSG_NOSIGNAL);
          // Relays each chunk the origin sends until it closes, fails or the safety wait elapses.
          for (;;) {
              if (!WaitReadable(origin))
                  break;
              char buf[65536];
              const ssize_t n = ::recv(origin, buf, sizeof buf, 0);
              if (n <= 0)
                  break;
              client.Send(std::string_view(buf, static_cast<size_t>(n)));
          }
          ::close(origin);
      })
{
}

int ClosedPort()
{
    // Binding to port 0 reserves a kernel-chosen free port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Kept bound (so nobody else takes the port) but never listening, so
    // connections to it are refused. Closed when the test process ends.
    return ntohs(addr.sin_port);
}

std::string Param(std::string_view query, std::string_view name)
{
    // Everything up to the first '?' is dropped, so a full target, a bare query or a form body all
    // work.
    const size_t q = query.find('?');
    if (q != std::string_view::npos)
        query = query.substr(q + 1);
    size_t pos = 0;
    // Splits on '&'; the first piece whose name matches exactly wins, and pieces without '=' are
    // skipped.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos)
            amp = query.size();
        const std::string_view piece = query.substr(pos, amp - pos);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
            std::string out;
            const std::string_view v = piece.substr(eq + 1);
            for (size_t i = 0; i < v.size(); ++i) {
                // Decodes %XX only when two hex digits follow, e.g. "%2B49" gives "+49"; a lone or
                // malformed '%' and any '+' are copied as they are.
                if (v[i] == '%' && i + 2 < v.size() && HexDigit(v[i + 1]) >= 0 && HexDigit(v[i + 2]) >= 0) {
                    out.push_back(static_cast<char>(HexDigit(v[i + 1]) * 16 + HexDigit(v[i + 2])));
                    i += 2;
                } else {
                    out.push_back(v[i]);
                }
            }
            return out;
        }
        pos = amp + 1;
    }
    // The marker text makes a missing parameter visible in a CHECK_EQ failure instead of looking
    // like an empty value.
    return "<missing " + std::string(name) + ">";
}

ParsedRequest Parse(const std::string& request)
{
    ParsedRequest r;
    // Without a blank line the whole request is the head and the body stays empty.
    const size_t end = request.find("\r\n\r\n");
    const std::string head = request.substr(0, end);
    if (end != std::string::npos)
        r.body = request.substr(end + 4);
    size_t pos = 0;
    bool first = true;
    while (pos <= head.size()) {
        // The last line has no CR LF after it and ends at the head's end, after which pos passes
        // the size and the loop stops.
        size_t eol = head.find("\r\n", pos);
        if (eol == std::string::npos)
            eol = head.size();
        const std::string line = head.substr(pos, eol - pos);
        if (first)
            r.requestLine = line;
        else
            r.headers.push_back(line);
        first = false;
        pos = eol + 2;
    }
    // Target stays empty when the request line has fewer than two spaces.
    const size_t s1 = r.requestLine.find(' ');
    const size_t s2 = r.requestLine.find(' ', s1 + 1);
    if (s1 != std::string::npos && s2 != std::string::npos)
        r.target = r.requestLine.substr(s1 + 1, s2 - s1 - 1);
    return r;
}

}  // namespace gwtest
