/*
 * Implements CHiSocket over a non-blocking IPv4 descriptor. Create opens it, and ConnectDirect
 * resolves the host and finishes the connect through Wait. Send and Receive loop over send/recv
 * and turn EAGAIN into a Wait. Wait is the one place that blocks: it restarts poll on EINTR and
 * shortens each wait to the deadline when one is set. Every time-out and error path calls Close,
 * so later calls fail at once. Create and Close leave the byte counters untouched, so the counters
 * add up over every connection the object makes.
 */
#include "HiSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

CHiSocket::~CHiSocket()
{
    Close();
}

bool CHiSocket::Create()
{
    // Closing first means a second Create never leaves the old descriptor open.
    Close();
    // SOCK_NONBLOCK makes each call return at once, and all waiting goes through Wait.
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_connected = false;
    m_lastEvents = 0;
    return m_socket >= 0;
}

void CHiSocket::Close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    m_connected = false;
}

bool CHiSocket::Connect(const std::string& host, int port)
{
    return ConnectDirect(host, port);
}

int CHiSocket::Wait(short events)
{
    if (m_socket < 0)
        return -1;
    pollfd p{m_socket, events, 0};
    int rc;
    do {
        int waitMs = m_timeoutMs;
        if (m_hasDeadline) {
            // Example: with a time-out of 90000 ms and a deadline 250.4 ms away, ceil gives 251,
            // so poll waits 251 ms. Once the deadline has passed, the call reports a time-out
            // without polling.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return 0;
            if (left.count() < waitMs)
                waitMs = static_cast<int>(left.count());
        }
        rc = ::poll(&p, 1, waitMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0)
        return rc;
    m_lastEvents = p.revents;
    return p.revents;
}

bool CHiSocket::ConnectDirect(const std::string& host, int port)
{
    if (m_socket < 0 && !Create())
        return false;
    // A bad port or an empty host closes the new socket, leaving the object as it would be after a
    // failed connect.
    if (port <= 0 || port > 65535 || host.empty()) {
        Close();
        return false;
    }

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address is used as it stands. Anything else goes to getaddrinfo, limited to IPv4,
    // and only its first result is tried.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            Close();
            return false;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }

    int rc;
    do {
        rc = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    // On a non-blocking socket EINPROGRESS is the normal answer. The outcome is known only once
    // the socket becomes writable, and SO_ERROR then tells whether the connect succeeded.
    if (rc < 0) {
        if (errno != EINPROGRESS) {
            Close();
            return false;
        }
        if (Wait(POLLOUT) <= 0) {
            Close();
            return false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            Close();
            return false;
        }
    }
    // TCP_NODELAY sends small request pieces without delay. A failure to set it is ignored.
    int one = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_connected = true;
    return true;
}

bool CHiSocket::Send(const char* data, size_t len, bool stopOnReadable, bool* readable)
{
    if (readable != nullptr)
        *readable = false;
    size_t done = 0;
    while (done < len) {
        if (m_socket < 0)
            return false;
        // Example: 2500 bytes go out as pieces of 1024, 1024 and 452. A send that takes fewer
        // bytes is made up by the loop.
        const size_t piece = len - done < kSendPiece ? len - done : kSendPiece;
        // MSG_NOSIGNAL makes a peer that has closed give an error here instead of a SIGPIPE for
        // the process.
        const ssize_t n = ::send(m_socket, data + done, piece, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            m_bytesSent += static_cast<unsigned long>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The send buffer is full, so the code waits for room and, with stopOnReadable set, also
        // for the peer's reply.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short want = stopOnReadable ? static_cast<short>(POLLOUT | POLLIN) : static_cast<short>(POLLOUT);
            const int ev = Wait(want);
            if (ev <= 0) {
                Close();
                return false;
            }
            // Becoming readable mid-send means the peer has already answered. The unsent rest is
            // dropped and true is returned, so the caller goes on to read the reply.
            if (stopOnReadable && (ev & POLLIN) != 0) {
                if (readable != nullptr)
                    *readable = true;
                return true;
            }
            // An error or hang-up without writability ends the send. If POLLOUT is still set, the
            // next send reports the error itself.
            if ((ev & POLLOUT) == 0 && (ev & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                Close();
                return false;
            }
            continue;
        }
        // A return of 0, or any other errno, is a failure.
        Close();
        return false;
    }
    return true;
}

long CHiSocket::Receive(char* buf, size_t cap)
{
    if (m_socket < 0)
        return -1;
    const int ev = Wait(POLLIN);
    // A time-out or poll failure closes the socket and returns -1, which sets it apart from the 0
    // of an empty read.
    if (ev <= 0) {
        Close();
        return -1;
    }
    ssize_t n;
    do {
        n = ::recv(m_socket, buf, cap, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        m_bytesReceived += static_cast<unsigned long>(n);
        return static_cast<long>(n);
    }
    if (n == 0) {
        m_connected = false;  // orderly close by the peer
        return 0;
    }
    // Readable but no data: the call returns 0 with the connection still marked as connected, so
    // callers read again.
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    Close();
    return -1;
}

}  // namespace vantrel
