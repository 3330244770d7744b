// A gateway session: base URL, account and the text of the last failure.
// Each operation makes one HTTP request with its own client.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Error texts in the host code page (GBK).
inline constexpr const char* kErrNoMobiles = "\xBD\xD3\xCA\xD5\xC8\xCB\xCA\xD6\xBB\xFA\xBA\xC5\xC2\xEB\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";  // 接收人手机号码不能为空
inline constexpr const char* kErrNoText = "\xB7\xA2\xCB\xCD\xC4\xDA\xC8\xDD\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5";  // 发送内容不能为空
inline constexpr const char* kErrNetwork = "-3: \xCD\xF8\xC2\xE7\xC1\xAC\xBD\xD3\xB4\xED\xCE\xF3";  // -3: 网络连接错误

inline constexpr int kResultBadArgument = -2;
inline constexpr int kResultNetwork = -3;
inline constexpr int kResultNoField = -1;

class CSmsSession {
public:
    CSmsSession(std::string_view serverUrl, std::string_view userName, std::string_view password);

    // Plain or flash send of text to the ";"-separated numbers.
    int Send(std::string_view mobiles, std::string_view text, bool flash);
    int QueryAccount();
    int SetRelay(std::string_view relayMobile);
    int SetMyServer(std::string_view serverAddress);

    const char* ErrorText() const { return m_errorText.c_str(); }

    // Request URLs and bodies of the gateway operations.
    std::string SendUrl(std::string_view mobiles, std::string_view text) const;
    std::string FlashSendUrl() const;
    std::string FlashSendBody(std::string_view mobiles, std::string_view text) const;
    std::string QueryUrl() const;
    std::string RelayUrl(std::string_view relayMobile) const;
    std::string MyServerUrl(std::string_view serverAddress) const;

private:
    // Runs one request; false on any transport failure (error text set).
    bool Fetch(const char* method, const std::string& url, const std::string* body, std::string& reply);
    // The integer at the start of the reply; a negative one makes the reply
    // the error text.
    int ReplyValue(const std::string& reply);

    std::string m_serverUrl;
    std::string m_userName;
    std::string m_password;
    std::string m_errorText;
};

}  // namespace vantrel
