// Real TCP servers on 127.0.0.1 for the gateway tests: a scripted HTTP
// server (each connection is handed to a handler that decides what to send
// and when) and a forwarding HTTP proxy.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gwtest {

class LoopbackServer;

// One accepted connection, seen from the server side.
class Connection {
public:
    Connection(int fd, LoopbackServer& server) : m_fd(fd), m_server(server) {}

    // Reads one request: the header up to the blank line and as many body
    // bytes as its Content-Length announces. The request is recorded on the
    // server. Empty when the peer closed first.
    std::string ReadRequest();
    // Reads only the request header (recorded as well).
    std::string ReadHeader();
    // False once the peer has gone (closed or reset).
    bool Send(std::string_view data);
    // Blocks until the peer closes its side (reads and drops any data).
    void WaitForPeerClose();
    // Closes with a reset instead of an orderly close.
    void Abort();
    int Fd() const { return m_fd; }

private:
    friend class LoopbackServer;
    bool FillUntil(std::string_view marker);
    int m_fd;
    LoopbackServer& m_server;
    std::string m_buffer;
};

class LoopbackServer {
public:
    using Handler = std::function<void(Connection&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + folder
    std::string Url(std::string_view folder = "/gw/") const;

    std::vector<std::string> Requests() const;
    std::string LastRequest() const;
    int Connections() const { return m_connections.load(); }

    void Record(const std::string& request);

private:
    void Loop();

    Handler m_handler;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// HTTP reply with a status line, Content-Type and (optionally) Content-Length.
std::string HttpReply(std::string_view body, bool withLength = true, std::string_view contentType = "text/html",
                      std::string_view status = "200 OK");

// Handler that answers every request with the same bytes.
LoopbackServer::Handler Answer(std::string reply);

// A forwarding HTTP proxy: reads a request whose target is an absolute
// http URL, records it, sends it to the origin in origin form and relays
// the reply back until the origin closes.
class LoopbackProxy {
public:
    LoopbackProxy();
    int Port() const { return m_server.Port(); }
    std::vector<std::string> Requests() const { return m_server.Requests(); }
    int Connections() const { return m_server.Connections(); }

private:
    LoopbackServer m_server;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// Value of a query or form parameter, with %XX escapes undone.
std::string Param(std::string_view query, std::string_view name);
// Splits a recorded request into request line, header lines and body.
struct ParsedRequest {
    std::string requestLine;
    std::vector<std::string> headers;  // without CR LF, in order
    std::string body;
    std::string target;  // second word of the request line
};
ParsedRequest Parse(const std::string& request);

}  // namespace gwtest
