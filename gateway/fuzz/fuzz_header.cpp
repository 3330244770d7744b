// Reply header and body processing of the HTTP client, fed in arbitrary
// packet splits, plus URL splitting.
#include "HttpClient.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the packet size, the rest is the reply stream.
    const size_t piece = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);

    vantrel::CHttpClient client;
    bool complete = false;
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        const size_t n = stream.size() - pos < piece ? stream.size() - pos : piece;
        complete = client.FeedReply(stream.data() + pos, n);
    }
    const size_t end = stream.find("\r\n\r\n");
    if (complete != (end != std::string::npos))
        std::abort();
    if (complete && client.IsChunked()) {
        // Decoded chunks are never more than the bytes after the blank line.
        if (client.BodyBytesReceived() > static_cast<long>(stream.size() - end - 4))
            std::abort();
        if (client.ChunkedComplete() && client.BodyUnreadable())
            std::abort();
    } else if (complete && !client.BodyUnreadable()) {
        // Everything after the blank line counts as body.
        if (client.BodyBytesReceived() != static_cast<long>(stream.size() - end - 4))
            std::abort();
        if (!client.IsBinaryReply() && client.ResponseText() != stream.substr(end + 4))
            std::abort();
        (void)vantrel::CHttpClient::HeaderValue(client.ResponseHeader(), "Content-Length");
    }

    std::string host, object;
    int port = 0;
    if (vantrel::CHttpClient::SplitUrl(stream, host, port, object)) {
        if (object.empty() || object[0] != '/' || port < 0 || port > 65535)
            std::abort();
    }
    return 0;
}
