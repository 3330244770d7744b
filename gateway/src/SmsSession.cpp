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
    return m_serverUrl + "sendsms.asp?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password)
        + "&Mobile=" + UrlEncode(mobiles) + "&Text=" + UrlEncode(text);
}

std::string CSmsSession::FlashSendUrl() const
{
    return m_serverUrl + "flash_sendsms.asp";
}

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
    return m_serverUrl + "q_setrelay.asp" + "?User=" + UrlEncode(m_userName) + "&Pass=" + UrlEncode(m_password)
        + "&MyServer=" + UrlEncode(serverAddress);
}

bool CSmsSession::Fetch(const char* method, const std::string& url, const std::string* body, std::string& reply)
{
    CHttpClient client;
    if (body != nullptr)
        client.SetPostData(*body, "application/x-www-form-urlencoded");
    if (client.Request(method, url) < 1) {
        m_errorText = kErrNetwork;
        return false;
    }
    reply = client.ResponseText();
    return true;
}

int CSmsSession::ReplyValue(const std::string& reply)
{
    const int value = LeadingInt(reply);
    if (value < 0)
        m_errorText = reply;
    return value;
}

int CSmsSession::Send(std::string_view mobiles, std::string_view text, bool flash)
{
    if (mobiles.empty()) {
        m_errorText = kErrNoMobiles;
        return kResultBadArgument;
    }
    if (text.empty()) {
        m_errorText = kErrNoText;
        return kResultBadArgument;
    }
    std::string reply;
    bool ok;
    if (flash) {
        const std::string body = FlashSendBody(mobiles, text);
        ok = Fetch("POST", FlashSendUrl(), &body, reply);
    } else {
        ok = Fetch("GET", SendUrl(mobiles, text), nullptr, reply);
    }
    return ok ? ReplyValue(reply) : kResultNetwork;
}

int CSmsSession::QueryAccount()
{
    std::string reply;
    if (!Fetch("GET", QueryUrl(), nullptr, reply))
        return kResultNetwork;
    if (LeadingInt(reply) < 0)
        m_errorText = reply;
    const auto left = ReplyField(reply, "Left");
    return left ? LeadingInt(*left) : kResultNoField;
}

int CSmsSession::SetRelay(std::string_view relayMobile)
{
    std::string reply;
    if (!Fetch("GET", RelayUrl(relayMobile), nullptr, reply))
        return kResultNetwork;
    return ReplyValue(reply);
}

int CSmsSession::SetMyServer(std::string_view serverAddress)
{
    std::string reply;
    if (!Fetch("GET", MyServerUrl(serverAddress), nullptr, reply))
        return kResultNetwork;
    return ReplyValue(reply);
}

}  // namespace vantrel
