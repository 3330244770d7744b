// Compares one send request through Vantrel (qxtelSend) with the same GET
// request made by libcurl in this process (a fresh handle and connection per
// request, as the library makes), against the same loopback gateway, and
// prints the median times and their ratio (goal: at most 1.0).
//
// Usage: vantrel_bench [rounds]
#include "vantrel.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A minimal gateway on 127.0.0.1: reads a request header and answers "1".
class Gateway {
public:
    Gateway()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Any bind or listen failure ends the whole process, so no benchmark runs without a
        // gateway.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port is read back with getsockname because the kernel chose it at bind.
        m_port = ntohs(addr.sin_port);
        if (::pipe(m_wake) != 0)
            std::exit(1);
        m_thread = std::thread([this] { Serve(); });
    }
    // One byte on the wake pipe makes Serve return. The descriptors are closed only after join, so
    // the thread never polls a closed descriptor.
    ~Gateway()
    {
        const char c = 'x';
        [[maybe_unused]] ssize_t ignored = ::write(m_wake[1], &c, 1);
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    int Port() const { return m_port; }

private:
    // Serves one connection at a time: it reads until the blank line that ends the header, sends
    // the fixed reply, half-closes, waits for the client to close, then accepts the next
    // connection.
    void Serve()
    {
        // Content-Length 1 matches the one-byte body "1".
        static const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1\r\n\r\n1";
        for (;;) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // On EINTR the revents stay zero from the initializer, so the loop skips to the next
            // poll. Any other poll error ends the thread.
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            // Any event on the wake pipe, including a hang-up, stops the server.
            if (p[1].revents != 0)
                return;
            if ((p[0].revents & POLLIN) == 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // TCP_NODELAY sends the small reply without Nagle delay, so it does not distort the
            // timings.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string request;
            char buf[8192];
            // The loop stops once "\r\n\r\n" arrives or the peer closes or fails. A request
            // without a blank line is still answered when the client closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // Reads until the client closes, so the server closes only after the client and after
            // consuming any leftover request bytes.
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
};

// Takes a copy and sorts it. An even count averages the two middle values, for example {1,3,5,7}
// gives (3+5)/2 = 4. The vector must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank without interpolation: the index is floor(p*(n-1)). For 200 samples and p=0.9 that
// is floor(179.1) = 179. The vector must not be empty.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Returning the full byte count tells libcurl the body was consumed. A smaller value would abort
// the transfer with a write error.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// One request through libcurl: a new handle, a new connection, HTTP/1.0.
bool RunCurl(const std::string& url)
{
    CURL* h = curl_easy_init();
    if (h == nullptr)
        return false;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // FRESH_CONNECT and FORBID_REUSE force a new TCP connection on each call, matching one
    // connection per send.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode rc = curl_easy_perform(h);
    curl_easy_cleanup(h);
    return rc == CURLE_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    // At least 5 rounds. A non-numeric argument gives atoi 0, which becomes 5. The default is 200.
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
    // Must come before any easy handle. It is paired with curl_global_cleanup once all transfers
    // are done.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Gateway gateway;
    const std::string base = "http://127.0.0.1:" + std::to_string(gateway.Port()) + "/gw/";
    const char* mobiles = "13800000001;13800000002";
    const char* text = "Wedding photos are ready";

    QXTEL_HANDLE session = qxtelOpen(base.c_str(), "studio", "secret");
    // The untimed first send checks the session and warms up the path. Only a result of 1 counts
    // as success.
    if (session == nullptr || qxtelSend(session, mobiles, text, 0) != 1) {
        std::fprintf(stderr, "vantrel send failed: %s\n", session ? qxtelGetErrorText(session) : "no session");
        return 1;
    }
    // The same URL the library requests for this send.
    const std::string url = base
        + "sendsms.asp?User=studio&Pass=secret&Mobile=13800000001%3B13800000002&Text=Wedding%20photos%20are%20ready";
    // One untimed libcurl request proves the URL works before any timing starts.
    if (!RunCurl(url)) {
        std::fprintf(stderr, "libcurl failed; nothing to compare\n");
        qxtelClose(session);
        return 1;
    }

    std::vector<double> vantrel;
    std::vector<double> curl;
    vantrel.reserve(static_cast<size_t>(rounds));
    curl.reserve(static_cast<size_t>(rounds));
    // Each round times one qxtelSend and then one libcurl request. Any failure ends the run with
    // status 1.
    for (int i = 0; i < rounds; ++i) {
        // Interleaved, so that both see the same machine load.
        auto t0 = Clock::now();
        const int r = qxtelSend(session, mobiles, text, 0);
        auto t1 = Clock::now();
        if (r != 1) {
            std::fprintf(stderr, "vantrel send failed in round %d: %d\n", i, r);
            return 1;
        }
        vantrel.push_back(Micros(t1 - t0));

        t0 = Clock::now();
        const bool ok = RunCurl(url);
        t1 = Clock::now();
        if (!ok) {
            std::fprintf(stderr, "curl failed in round %d\n", i);
            return 1;
        }
        curl.push_back(Micros(t1 - t0));
    }
    qxtelClose(session);

    const double mv = Median(vantrel);
    const double mc = Median(curl);
    std::printf("send request against a loopback gateway, %d rounds\n", rounds);
    std::printf("  vantrel qxtelSend   : median %9.1f us   p90 %9.1f us\n", mv, Percentile(vantrel, 0.9));
    std::printf("  libcurl (in process): median %9.1f us   p90 %9.1f us\n", mc, Percentile(curl, 0.9));
    curl_global_cleanup();
    // For example, medians of 120 us and 150 us give 0.800, which prints "met".
    std::printf("  ratio vantrel/libcurl: %.3f (goal <= 1.0) %s\n", mv / mc, mv / mc <= 1.0 ? "met" : "NOT met");
    return 0;
}
