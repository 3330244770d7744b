// HTTP/1.0 client for the gateway requests: one instance per operation.
//
// A request connects (directly or through the HTTP proxy named in
// httpclient.ini), sends the header and the optional body, reads until the
// reply header is complete and then reads the body by its Content-Length.
// Text reply bodies end up in ResponseText(); other bodies go to a temporary
// file that is deleted with the client.
#pragma once

#include "ProxySocket.h"

#include <string>

namespace vantrel {

class CHttpClient : public CProxySocket {
public:
    // What a gateway can make a request do: a reply (header and body) larger
    // than this is cut off and the request fails, and the whole request
    // fails once the wait time-out has passed since it began, however the
    // peer paces its bytes.
    static constexpr size_t kMaxReplyBytes = size_t(1) << 20;

    enum State {
        Idle = 0,
        Connecting = 1,
        SendingHeader = 2,
        SendingBody = 3,
        ReceivingHeader = 4,
        HeaderComplete = 5,
    };

    // Reads the proxy settings (and the wait time-out) from httpclient.ini in
    // the host program's directory.
    CHttpClient();
    ~CHttpClient() override;

    // Body and content type of the next POST request.
    void SetPostData(const std::string& body, const std::string& contentType);

    // 1 when a complete reply arrived (the header, then the body by its
    // Content-Length, to its last chunk when chunked, or, without either, up
    // to the peer's close), 0 when
    // connecting, sending or receiving failed, -1 when the URL is not an
    // "http://" URL. After a 0, RequestWritten() tells whether the whole
    // request had left: then the gateway may have acted on it.
    int Request(const std::string& method, const std::string& url);
    bool RequestWritten() const { return m_written; }
    // The status code of the reply's status line ("HTTP/1.x NNN ..."), 0 when
    // it has none.
    int StatusCode() const { return m_status; }
    // The status line without its line end.
    std::string StatusLine() const;

    const std::string& ResponseHeader() const { return m_responseHeader; }
    const std::string& ResponseText() const { return m_responseText; }
    const std::string& ResponseContentType() const { return m_responseContentType; }
    long ContentLength() const { return m_contentLength; }
    long BodyBytesReceived() const { return m_bodyReceived; }
    bool IsBinaryReply() const { return m_binary; }
    const std::string& TempFilePath() const { return m_tempFile; }
    State GetState() const { return m_state; }

    // Splits an http URL into host, port (80 when not given) and object
    // (path with query, "/" when empty). False for any other scheme.
    static bool SplitUrl(const std::string& url, std::string& host, int& port, std::string& object);

    // Value of a reply header line found as "\r\n<name>: ", up to the next
    // CR LF and at most 2047 characters; empty when there is no such line.
    static std::string HeaderValue(const std::string& header, const char* name);

    // The request header for the current method, target and body.
    std::string BuildRequestHeader() const;

    // Reply processing, separate from the socket so it can be driven with
    // arbitrary packet boundaries. FeedReply returns true once the header is
    // complete; bytes after the blank line count as body (decoded first when
    // the reply is chunked).
    bool FeedReply(const char* data, size_t len);
    void FeedBody(const char* data, size_t len);

    // The reply announced "Transfer-Encoding: chunked".
    bool IsChunked() const { return m_chunked; }
    // Chunked body: the last chunk and the trailer have arrived.
    bool ChunkedComplete() const { return m_chunkState == ChunkDone; }
    // The body cannot be read: malformed chunk framing, or a transfer
    // encoding other than chunked. Nothing of it may be taken as the answer.
    bool BodyUnreadable() const { return m_unreadable; }

    // Clears the reply and removes the temporary file of a previous request.
    void Reset();

private:
    // Counts received bytes; false once the reply exceeds kMaxReplyBytes.
    bool WithinReplyLimit(long received);
    void HeaderCompleted(size_t headerEnd);
    void RemoveTempFile();
    // Stores decoded body bytes (response text or temporary file).
    void StoreBody(const char* data, size_t len);
    void FeedChunked(const char* data, size_t len);

    enum ChunkState { ChunkSize, ChunkData, ChunkDataEnd, ChunkTrailer, ChunkDone };

    std::string m_method = "GET";
    std::string m_url;
    std::string m_host;
    int m_port = 0;
    std::string m_object = "/";
    std::string m_contentType = "text/html";
    std::string m_body;
    std::string m_responseHeader;
    std::string m_responseText;
    std::string m_responseContentType;
    long m_contentLength = 0;
    long m_bodyReceived = 0;
    bool m_binary = false;
    std::string m_tempFile;
    int m_tempFd = -1;
    bool m_tempTried = false;
    std::string m_cookieText;
    State m_state = Idle;
    bool m_written = false;
    int m_status = 0;

    bool m_chunked = false;
    bool m_unreadable = false;
    ChunkState m_chunkState = ChunkSize;
    size_t m_chunkLeft = 0;  // data bytes of the current chunk still to come
    std::string m_chunkLine;  // size, data end or trailer line being read

    std::string m_pending;  // reply bytes before the end of the header
    size_t m_replyBytes = 0;  // header and body bytes read, against kMaxReplyBytes
};

}  // namespace vantrel
