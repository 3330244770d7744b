/*
 * Builds each gateway request from the base URL and the URL-encoded account, runs it through Fetch
 * with a fresh CHttpClient, and turns the reply into the integer that the caller gets back. Fetch
 * maps transport and HTTP failures to negative result codes, and ReplyValue then reads the number
 * at the start of the body. m_errorText is set on every failure path and when the gateway answers
 * with a negative number; a success leaves it as it was.
 */
#include "SmsSession.h"

#include "HttpClient.h"
#include "Text.h"

namespace vantrel {

CSmsSession::CSmsSession(std::string_view serverUrl, std::string_view userName, std::string_view password)
    : m_serverUrl(serverUrl), m_userName(userName), m_password(password)
{
}

std::string CSmsSession::SendUrl(std::string_view mobiles, std::string_view text) const
{
    // The base URL is joined as given, with no separator, so it must end with '/' for the page
    // name to follow its path.
    return m_serverUrl + "sendsms.asp?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password)
        + "&Mobile=" + UrlEncode(mobiles) + "&Text=" + UrlEncode(text);
}

std::string CSmsSession::FlashSendUrl() const
{
    return m_serverUrl + "flash_sendsms.asp";
}

// Example: mobiles 123;456 give Length=7, whatever the text.
std::string CSmsSession::FlashSendBody(std::string_view mobiles, std::string_view text) const
{
    // Length is the byte length of the number list as given, not of the text.
    return "User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password) + "&Mobile=" + UrlEncode(mobiles)
        + "&" + "Length=" + std::to_string(mobiles.size()) + "&Text=" + UrlEncode(text);
}

std::string CSmsSession::QueryUrl() const
{
    return m_serverUrl + "querycount.asp" + "?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password);
}

std::string CSmsSession::RelayUrl(std::string_view relayMobile) const
{
    return m_serverUrl + "q_setrelay.asp" + "?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password)
        + "&RelayMobile=" + UrlEncode(relayMobile);
}

std::string CSmsSession::MyServerUrl(std::string_view serverAddress) const
{
    // Uses the same page as RelayUrl; only the MyServer parameter tells the two apart.
    return m_serverUrl + "q_setrelay.asp" + "?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password)
        + "&MyServer=" + UrlEncode(serverAddress);
}

int CSmsSession::Fetch(const char* method, const std::string& url, const std::string* body, std::string& reply)
{
    CHttpClient client;
    if (body != nullptr)
        client.SetPostData(*body, "application/x-www-form-urlencoded");
    // Below 1 covers both a failed exchange and a URL that is not an http URL.
    if (client.Request(method, url) < 1) {
        // Once the whole request has left, the gateway may have acted on it, so the result is
        // kResultUnknown rather than a network error.
        if (client.RequestWritten()) {
            m_errorText = kErrUnknown;
            return kResultUnknown;
        }
        m_errorText = kErrNetwork;
        return kResultNetwork;
    }
    const int status = client.StatusCode();
    if (status < 200 || status > 299) {
        // Example: a 404 reply gives kResultBadReply, with the status line, such as HTTP/1.1 404
        // Not Found, after the kErrBadReply prefix.
        m_errorText = std::string(kErrBadReply) + (status == 0 ? std::string("no HTTP status line") : client.StatusLine());
        return kResultBadReply;
    }
    reply = client.ResponseText();
    return 1;
}

namespace {

// The gateway answers with a number: blanks, an optional sign, digits.
bool StartsWithNumber(const std::string& reply)
{
    size_t i = 0;
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\r' || reply[i] == '\n'))
        ++i;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-'))
        ++i;
    // Examples: " -12" and a reply that starts with a line break and then 7 pass; "+", "OK" and an
    // empty reply do not.
    return i < reply.size() && reply[i] >= '0' && reply[i] <= '9';
}

}  // namespace

int CSmsSession::ReplyValue(const std::string& reply)
{
    if (!StartsWithNumber(reply)) {
        // At most 80 characters are quoted, with CR and LF turned into spaces so that the error
        // text stays on one line.
        std::string shown = reply.substr(0, 80);
        for (char& c : shown)
            if (c == '\r' || c == '\n')
                c = ' ';
        m_errorText = std::string(kErrBadReply) + (reply.empty() ? std::string("empty reply") : "\"" + shown + "\"");
        return kResultBadReply;
    }
    const int value = LeadingInt(reply);
    // Zero and positive values leave the error text as it was.
    if (value < 0)
        m_errorText = reply;
    return value;
}

int CSmsSession::Send(std::string_view mobiles, std::string_view text, bool flash)
{
    // Both checks run before any request, so an empty argument never reaches the gateway.
    if (mobiles.empty()) {
        m_errorText = kErrNoMobiles;
        return kResultBadArgument;
    }
    if (text.empty()) {
        m_errorText = kErrNoText;
        return kResultBadArgument;
    }
    std::string reply;
    int fetched;
    // A flash send POSTs the form body to its own page; a plain send puts everything in the GET
    // query.
    if (flash) {
        const std::string body = FlashSendBody(mobiles, text);
        fetched = Fetch("POST", FlashSendUrl(), &body, reply);
    } else {
        fetched = Fetch("GET", SendUrl(mobiles, text), nullptr, reply);
    }
    return fetched == 1 ? ReplyValue(reply) : fetched;
}

int CSmsSession::QueryAccount()
{
    std::string reply;
    // A query changes nothing at the gateway: any failure is just "no answer".
    const int fetched = Fetch("GET", QueryUrl(), nullptr, reply);
    if (fetched == kResultUnknown) {
        m_errorText = kErrNetwork;
        return kResultNetwork;
    }
    if (fetched != 1)
        return fetched;
    // A negative leading number is recorded as the error text but does not end the call: the
    // result still comes from the Left field.
    if (LeadingInt(reply) < 0)
        m_errorText = reply;
    const auto left = ReplyField(reply, "Left");
    // This path skips ReplyValue, so a reply that is not a number is not reported as
    // kResultBadReply; without a Left field the result is kResultNoField.
    return left ? LeadingInt(*left) : kResultNoField;
}

int CSmsSession::SetRelay(std::string_view relayMobile)
{
    std::string reply;
    const int fetched = Fetch("GET", RelayUrl(relayMobile), nullptr, reply);
    return fetched == 1 ? ReplyValue(reply) : fetched;
}

int CSmsSession::SetMyServer(std::string_view serverAddress)
{
    std::string reply;
    const int fetched = Fetch("GET", MyServerUrl(serverAddress), nullptr, reply);
    return fetched == 1 ? ReplyValue(reply) : fetched;
}

}  // namespace vantrel
