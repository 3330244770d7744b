// Blocking-style TCP socket whose every wait is bounded by a time-out.
//
// The descriptor is non-blocking; poll() stands in for the socket event, so
// a connect, each send piece and each receive block waits at most
// TimeoutMs() for the socket to become ready. A wait that times out, and any
// socket error, closes the socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vantrel {

class CHiSocket {
public:
    static constexpr int kDefaultTimeoutMs = 90000;
    static constexpr size_t kSendPiece = 1024;

    CHiSocket() = default;
    CHiSocket(const CHiSocket&) = delete;
    CHiSocket& operator=(const CHiSocket&) = delete;

    // Virtual operations, in slot order: connect, destroy.
    // Opens a connection to host (a dotted IPv4 address or a name) and port.
    virtual bool Connect(const std::string& host, int port);
    virtual ~CHiSocket();

    bool Create();
    void Close();
    bool IsOpen() const { return m_socket >= 0; }
    bool IsConnected() const { return m_connected; }

    // Sends everything in pieces of at most kSendPiece bytes. When
    // stopOnReadable is set and the peer starts answering before all data
    // went out, sending stops and *readable is set (the reply has begun).
    bool Send(const char* data, size_t len, bool stopOnReadable = false, bool* readable = nullptr);

    // Waits for data and reads one block. Returns the byte count, 0 when
    // nothing was readable (the peer may have closed: see IsConnected), or
    // -1 on failure (the socket is then closed).
    long Receive(char* buf, size_t cap);

    int TimeoutMs() const { return m_timeoutMs; }
    void SetTimeoutMs(int ms) { m_timeoutMs = ms > 0 ? ms : kDefaultTimeoutMs; }

    // A point in time after which every wait fails at once, whatever the
    // per-wait time-out: bounds a whole request, so a peer that keeps
    // trickling bytes cannot hold the caller longer than that.
    void SetDeadline(std::chrono::steady_clock::time_point deadline)
    {
        m_deadline = deadline;
        m_hasDeadline = true;
    }
    void ClearDeadline() { m_hasDeadline = false; }

    unsigned long BytesSent() const { return m_bytesSent; }
    unsigned long BytesReceived() const { return m_bytesReceived; }

protected:
    bool ConnectDirect(const std::string& host, int port);

private:
    // Waits for the given poll events; returns the events seen, 0 on time-out,
    // -1 on failure.
    int Wait(short events);

    int m_socket = -1;
    int m_timeoutMs = kDefaultTimeoutMs;
    bool m_hasDeadline = false;
    std::chrono::steady_clock::time_point m_deadline{};
    short m_lastEvents = 0;
    bool m_connected = false;
    unsigned long m_bytesSent = 0;
    unsigned long m_bytesReceived = 0;
};

}  // namespace vantrel
