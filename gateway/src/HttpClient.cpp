/*
 * Runs one HTTP/1.0 request per Request call and parses the reply incrementally. Request resets
 * all reply state, splits the URL, connects, and sends the header and then the body through the
 * socket operations. It then feeds received blocks to FeedReply until the blank line ends the
 * header. HeaderCompleted takes out the length, type, transfer encoding and status. After that,
 * FeedBody passes body bytes to the chunk decoder or straight to StoreBody, which keeps text in
 * memory and writes other bodies to a per-process temporary file. The reply ends at the last
 * chunk, at Content-Length, or when the peer closes. One deadline and kMaxReplyBytes bound the
 * whole exchange.
 */
#include "HttpClient.h"

#include "CookieStore.h"
#include "Platform.h"
#include "Text.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr size_t kReceiveBlock = 16384;
constexpr size_t kMaxHeaderValue = 2047;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

void Trace(const char* what)
{
    // The thread id comes first in eight hex digits, so lines from concurrent requests can be told
    // apart.
    char line[128];
    std::snprintf(line, sizeof line, "%08lx CHttpClient::Request %s\r\n", ThreadId(), what);
    TraceLine(line);
}

// Value of the header line named name, the name compared without regard to
// case (proxies write "transfer-encoding"), blanks around the value trimmed.
std::string HeaderValueAnyCase(const std::string& header, std::string_view name)
{
    // The search starts at the first CR LF, so the status line is never taken for a header. Each
    // later line is split at its first colon.
    size_t pos = header.find("\r\n");
    while (pos != std::string::npos) {
        const size_t start = pos + 2;
        size_t end = header.find("\r\n", start);
        const std::string_view line(header.data() + start, (end == std::string::npos ? header.size() : end) - start);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            // Values are cut to kMaxHeaderValue (2047) characters.
            return std::string(value.substr(0, kMaxHeaderValue));
        }
        // When the last line has no CR LF, end is npos, and that also ends the loop.
        pos = end;
    }
    return std::string();
}

// A chunk-size line: hexadecimal digits, then optionally ";" and extensions.
// False when it is not one or the size is beyond any reply we accept.
bool ChunkSizeOf(std::string_view line, size_t& size)
{
    size = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        size = size * 16 + static_cast<size_t>(digit);
        // This is checked after every digit, so a long run of hex digits fails as soon as the size
        // passes kMaxReplyBytes, before size_t can overflow.
        if (size > CHttpClient::kMaxReplyBytes)
            return false;
    }
    // A line with no leading digit, such as ";ext" or an empty line, is not a size line.
    if (i == 0)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    // Example: "1a ;name=x" gives 26 and true. "1a x" gives false, because x is neither the end of
    // the line nor ";".
    return i == line.size() || line[i] == ';';
}

}  // namespace

CHttpClient::CHttpClient()
{
    const std::string ini = HostDirectory() + "httpclient.ini";
    const long type = ProfileInt(ini, "HttpClient", "ProxyType", 0);
    const std::string server = ProfileString(ini, "HttpClient", "ProxyServer", std::string());
    const long port = ProfileInt(ini, "HttpClient", "ProxyPort", 0);
    // A proxy is set only when type, server and port are all present. Any non-zero type selects an
    // HTTP proxy.
    if (type != 0 && !server.empty() && port != 0)
        SetProxy(kProxyHttp, server, static_cast<int>(port));

    // Optional shorter or longer wait for every socket wait, in milliseconds.
    const long timeout = ProfileInt(ini, "HttpClient", "Timeout", 0);
    // Values outside the range 1 ms to 24 hours are ignored, and the socket default stays.
    if (timeout > 0 && timeout <= 24L * 3600 * 1000)
        SetTimeoutMs(static_cast<int>(timeout));

    char name[64];
    // Example: process id 0x1a2b gives "http1a2b.tmp" in the temp directory. The same name is
    // reused by every request of the client.
    std::snprintf(name, sizeof name, "http%04lx.tmp", ProcessId());
    m_tempFile = TempDirectory() + name;
}

CHttpClient::~CHttpClient()
{
    Close();
    RemoveTempFile();
}

void CHttpClient::SetPostData(const std::string& body, const std::string& contentType)
{
    m_body = body;
    m_contentType = contentType;
}

void CHttpClient::RemoveTempFile()
{
    if (m_tempFd >= 0) {
        ::close(m_tempFd);
        m_tempFd = -1;
    }
    // The file is unlinked only if this client tried to create it, so a client that never stored a
    // binary body leaves any file of that name alone.
    if (m_tempTried) {
        ::unlink(m_tempFile.c_str());
        m_tempTried = false;
    }
}

void CHttpClient::Reset()
{
    m_responseHeader.clear();
    m_responseText.clear();
    m_responseContentType.clear();
    m_pending.clear();
    m_contentLength = 0;
    m_bodyReceived = 0;
    m_replyBytes = 0;
    m_binary = false;
    m_state = Idle;
    m_written = false;
    m_status = 0;
    m_chunked = false;
    m_unreadable = false;
    m_chunkState = ChunkSize;
    m_chunkLeft = 0;
    m_chunkLine.clear();
    // This also deletes the previous reply's temp file, so nothing of the last reply survives into
    // the next request.
    RemoveTempFile();
}

bool CHttpClient::SplitUrl(const std::string& url, std::string& host, int& port, std::string& object)
{
    static constexpr std::string_view kScheme = "http://";
    // Only http is accepted, with the scheme compared without regard to case. Any other scheme
    // returns false, and Request then gives -1.
    if (url.size() < kScheme.size() || !EqualsNoCase(std::string_view(url).substr(0, kScheme.size()), kScheme))
        return false;
    const size_t hostStart = kScheme.size();
    const size_t slash = url.find('/', hostStart);
    const std::string authority = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    object = slash == std::string::npos ? std::string() : url.substr(slash);
    if (object.empty())
        object = "/";
    const size_t colon = authority.find(':');
    if (colon == std::string::npos) {
        host = authority;
        port = 80;
    } else {
        host = authority.substr(0, colon);
        const std::string portText = authority.substr(colon + 1);
        const long p = portText.empty() ? 80 : LeadingInteger(portText);
        port = (p > 0 && p <= 65535) ? static_cast<int>(p) : 0;
    }
    return true;
}

std::string CHttpClient::HeaderValue(const std::string& header, const char* name)
{
    // Unlike HeaderValueAnyCase, this needs the exact case and exactly ": ". The leading CR LF
    // keeps the status line from ever matching.
    const std::string pattern = std::string("\r\n") + name + ": ";
    const size_t at = header.find(pattern);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + pattern.size();
    size_t end = header.find("\r\n", start);
    if (end == std::string::npos)
        end = header.size();
    size_t len = end - start;
    if (len > kMaxHeaderValue)
        len = kMaxHeaderValue;
    return header.substr(start, len);
}

std::string CHttpClient::BuildRequestHeader() const
{
    std::string h;
    h.reserve(256 + m_object.size());
    h += m_method;
    h += ' ';
    // Through an HTTP proxy the request line carries the whole URL; otherwise it carries the path
    // alone.
    h += UsesHttpProxy() ? m_url : m_object;
    // HTTP/1.0 without keep-alive means the server ends the connection after its reply, and the
    // read without a length depends on that.
    h += " HTTP/1.0\r\n";
    h += "Accept: */*\r\n";
    h += "User-Agent: Mozilla/4.0\r\n";
    if (m_method == "POST") {
        h += "Content-Type: " + m_contentType + "\r\n";
        h += "Content-Length: " + std::to_string(static_cast<long>(m_body.size())) + "\r\n";
    }
    if (!m_cookieText.empty())
        h += "Cookie: " + m_cookieText + "\r\n";
    h += "Host: " + m_host + "\r\n";
    h += "\r\n";
    return h;
}

void CHttpClient::HeaderCompleted(size_t headerEnd)
{
    // Header lines keep their CR LF; the blank line is not part of the header.
    m_responseHeader.append(m_pending, 0, headerEnd + 2);
    // Request reads to a length only when this value is positive.
    m_contentLength = LeadingInteger(HeaderValue(m_responseHeader, "Content-Length"));
    m_responseContentType = HeaderValue(m_responseHeader, "Content-Type");
    // A Content-Type without "text", including a missing one, marks the body binary, which sends
    // it to the temp file instead of ResponseText.
    m_binary = m_responseContentType.find("text") == std::string::npos;
    // A proxy may answer an HTTP/1.0 request in chunks. Any other transfer
    // encoding is one this client cannot undo: the body is unreadable.
    const std::string encoding = HeaderValueAnyCase(m_responseHeader, "Transfer-Encoding");
    m_chunked = EqualsNoCase(encoding, "chunked");
    // Example: "gzip" is unreadable, "Chunked" is chunked, and an absent header or "identity"
    // means a plain body.
    m_unreadable = !encoding.empty() && !m_chunked && !EqualsNoCase(encoding, "identity");
    // "HTTP/1.0 200 OK": the three digits after the first blank.
    m_status = 0;
    if (m_responseHeader.compare(0, 5, "HTTP/") == 0) {
        const size_t blank = m_responseHeader.find(' ');
        // The bound makes sure all three digit positions after the blank exist.
        if (blank != std::string::npos && blank + 3 < m_responseHeader.size()) {
            int code = 0;
            bool digits = true;
            for (size_t i = blank + 1; i < blank + 4; ++i) {
                const char c = m_responseHeader[i];
                digits = digits && c >= '0' && c <= '9';
                // Example: "HTTP/1.1 404 Not Found" gives 404, while "HTTP/1.0 2x0" leaves the
                // status at 0.
                code = code * 10 + (c - '0');
            }
            if (digits)
                m_status = code;
        }
    }
    m_state = HeaderComplete;
}

std::string CHttpClient::StatusLine() const
{
    const size_t end = m_responseHeader.find("\r\n");
    return m_responseHeader.substr(0, std::min<size_t>(end == std::string::npos ? m_responseHeader.size() : end, 200));
}

bool CHttpClient::FeedReply(const char* data, size_t len)
{
    if (m_state == HeaderComplete) {
        FeedBody(data, len);
        return true;
    }
    // The search restarts three bytes before the old end, so a CR LF CR LF split across packets is
    // still found. For example, "\r\n\r" and then "\n" matches without scanning all of m_pending
    // again.
    const size_t searchFrom = m_pending.size() >= kHeaderEnd.size() - 1 ? m_pending.size() - (kHeaderEnd.size() - 1) : 0;
    m_pending.append(data, len);
    const size_t end = m_pending.find(kHeaderEnd, searchFrom);
    if (end == std::string::npos)
        return false;
    HeaderCompleted(end);
    // Bytes that came after the blank line in the same block are the start of the body. They go
    // through FeedBody, which already follows the chunked flag set above.
    const size_t bodyStart = end + kHeaderEnd.size();
    if (bodyStart < m_pending.size())
        FeedBody(m_pending.data() + bodyStart, m_pending.size() - bodyStart);
    m_pending.clear();
    // After the header, FeedReply goes straight to FeedBody, so the buffer is freed.
    m_pending.shrink_to_fit();
    return true;
}

void CHttpClient::FeedBody(const char* data, size_t len)
{
    if (m_chunked)
        FeedChunked(data, len);
    else
        StoreBody(data, len);
}

void CHttpClient::FeedChunked(const char* data, size_t len)
{
    // Size line CR LF, that many data bytes, CR LF; ...; a last chunk of
    // size 0, trailer lines, an empty line. A bare LF ends a line too.
    static constexpr size_t kMaxLine = 1024;
    size_t i = 0;
    // Decoding stops once the body is unreadable or the trailer has ended, and any later bytes are
    // ignored.
    while (i < len && !m_unreadable && m_chunkState != ChunkDone) {
        if (m_chunkState == ChunkData) {
            // Data bytes are stored in bulk. Example: a chunk of 10 with 4 bytes left in the block
            // stores 4 and waits for 6 more.
            const size_t n = std::min(m_chunkLeft, len - i);
            StoreBody(data + i, n);
            i += n;
            m_chunkLeft -= n;
            if (m_chunkLeft == 0)
                m_chunkState = ChunkDataEnd;
            continue;
        }
        const char c = data[i++];
        if (c != '\n') {
            m_chunkLine.push_back(c);
            // A line longer than 1024 bytes makes the body unreadable instead of growing the
            // buffer without bound.
            if (m_chunkLine.size() > kMaxLine)
                m_unreadable = true;
            continue;
        }
        std::string_view line = m_chunkLine;
        // The CR is stripped, so both CR LF and a bare LF end a line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        switch (m_chunkState) {
        case ChunkSize: {
            size_t size = 0;
            if (!ChunkSizeOf(line, size)) {
                m_unreadable = true;
            } else if (size == 0) {
                m_chunkState = ChunkTrailer;
            } else {
                m_chunkLeft = size;
                m_chunkState = ChunkData;
            }
            break;
        }
        case ChunkDataEnd:
            // The data of a chunk is followed by its line end and nothing else.
            if (line.empty())
                m_chunkState = ChunkSize;
            else
                m_unreadable = true;
            break;
        case ChunkTrailer:
            // Trailer lines are skipped, and only an empty line ends the body.
            if (line.empty())
                m_chunkState = ChunkDone;
            break;
        default:
            break;
        }
        // The line buffer is cleared after every line, whatever state that line produced.
        m_chunkLine.clear();
    }
}

void CHttpClient::StoreBody(const char* data, size_t len)
{
    if (len == 0)
        return;
    if (!m_binary) {
        m_responseText.append(data, len);
    } else {
        // The temp file is opened once per reply. m_tempTried stops a failed open from being tried
        // again on every block. Those blocks are then not written, but they are still counted.
        if (m_tempFd < 0 && !m_tempTried) {
            m_tempTried = true;
            // O_TRUNC empties the file. O_NOFOLLOW refuses a symbolic link at that name. Mode 0600
            // limits the file to its owner.
            m_tempFd = ::open(m_tempFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (m_tempFd >= 0) {
            size_t done = 0;
            while (done < len) {
                const ssize_t n = ::write(m_tempFd, data + done, len - done);
                // A failed write ends writing for this block, but the count below still grows by
                // the whole length.
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
        }
    }
    // The count stops at LONG_MAX instead of overflowing.
    const long room = LONG_MAX - m_bodyReceived;
    m_bodyReceived += static_cast<long>(len) > room ? room : static_cast<long>(len);
}

bool CHttpClient::WithinReplyLimit(long received)
{
    // This totals every received byte, header included, across the reply. It returns false once
    // more than kMaxReplyBytes have arrived, and Request then gives up.
    if (received > 0)
        m_replyBytes += static_cast<size_t>(received);
    return m_replyBytes <= kMaxReplyBytes;
}

int CHttpClient::Request(const std::string& method, const std::string& url)
{
    // Request returns -1 for a URL it cannot split, 0 for any failure after that, and 1 when a
    // complete reply was read. m_written tells a failure before the whole request went out apart
    // from one after it.
    Reset();
    if (!SplitUrl(url, m_host, m_port, m_object))
        return -1;
    m_method = method;
    m_url = url;
    m_cookieText = CookiesForSite(CookieSiteBase(url));
    // The cookie text is cut to kMaxCookieText (4095) characters.
    if (m_cookieText.size() > kMaxCookieText)
        m_cookieText.resize(kMaxCookieText);

    // The whole request, connection to last byte, within one wait time-out.
    SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs()));
    m_state = Connecting;
    if (!Create() || !Connect(m_host, m_port)) {
        Close();
        m_state = Idle;
        // A connect failure returns 0 with m_written still false, because nothing was sent.
        return 0;
    }

    const std::string header = BuildRequestHeader();
    m_state = SendingHeader;
    Trace("send header");
    if (!Send(header.data(), header.size())) {
        m_state = Idle;
        return 0;
    }
    Trace("send and recv header");

    if (!m_body.empty()) {
        m_state = SendingBody;
        bool replyStarted = false;
        // With stopOnReadable set, an early answer from the gateway stops the body and the reply
        // is read. replyStarted is not looked at again, so such a request still counts as written.
        if (!Send(m_body.data(), m_body.size(), true, &replyStarted)) {
            m_state = Idle;
            return 0;
        }
    }
    // From here on the gateway has the whole request and may act on it:
    // whatever happens to the reply, the outcome is no longer "not sent".
    m_written = true;

    m_state = ReceivingHeader;
    char buf[kReceiveBlock];
    while (m_state != HeaderComplete) {
        const long n = Receive(buf, sizeof buf);
        // This fails on a receive failure or time-out, on the peer closing before the blank line,
        // or on passing the size limit. A 0 while still connected is an empty wake-up, and the
        // loop reads again.
        if (n < 0 || (n == 0 && !IsConnected()) || !WithinReplyLimit(n)) {
            Close();
            m_state = Idle;
            return 0;
        }
        if (n > 0)
            FeedReply(buf, static_cast<size_t>(n));
    }

    // An unknown transfer encoding, or chunk framing already broken in the bytes that came with
    // the header, makes the call return 0 even though the header arrived.
    if (m_unreadable) {
        Close();
        return 0;
    }
    if (m_chunked) {
        // A chunked body counts only when it arrived to its last chunk: a
        // fragment ("1f" alone) is no answer, whatever digits it starts with.
        while (!ChunkedComplete()) {
            if (m_unreadable) {
                Close();
                return 0;
            }
            const long n = Receive(buf, sizeof buf);
            if (n < 0 || (n == 0 && !IsConnected()) || !WithinReplyLimit(n)) {
                Close();
                return 0;
            }
            if (n > 0)
                FeedBody(buf, static_cast<size_t>(n));
        }
        Close();
        Trace("read ok");
    } else if (m_contentLength > 0) {
        // Bytes past Content-Length in the last block are stored and counted as well.
        while (m_bodyReceived < m_contentLength) {
            const long n = Receive(buf, sizeof buf);
            if (n < 0 || (n == 0 && !IsConnected()) || !WithinReplyLimit(n)) {
                Close();
                return 0;
            }
            if (n > 0)
                FeedBody(buf, static_cast<size_t>(n));
        }
        Close();
        Trace("read ok");
    } else {
        // No length: an HTTP/1.0 body ends where the peer closes. A reply
        // that is refused after its header arrives in a later packet.
        for (;;) {
            const long n = Receive(buf, sizeof buf);
            // Here a zero read with the peer gone is the normal end. It is tested after the
            // failure check and breaks out of the loop instead of failing.
            if (n < 0 || !WithinReplyLimit(n)) {
                Close();
                return 0;
            }
            if (n == 0 && !IsConnected())
                break;
            if (n > 0)
                FeedBody(buf, static_cast<size_t>(n));
        }
        Close();
    }
    // The temp file is closed but not removed. RemoveTempFile deletes it at the next Request or in
    // the destructor.
    if (m_tempFd >= 0) {
        ::close(m_tempFd);
        m_tempFd = -1;
    }
    return 1;
}

}  // namespace vantrel
