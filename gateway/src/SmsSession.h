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

// The whole request left but no complete reply came back (closed, reset,
// cut short, silent past the time-out): the gateway may have sent the
// message. "-1000: 请求已发出，未收到网关的应答"
inline constexpr const char* kErrUnknown = "-1000: \xC7\xEB\xC7\xF3\xD2\xD1\xB7\xA2\xB3\xF6\xA3\xAC\xCE\xB4\xCA\xD5\xB5\xBD\xCD\xF8\xB9\xD8\xB5\xC4\xD3\xA6\xB4\xF0";
// A reply that is not the gateway's: a status other than 2xx (an error
// page), or a body that is not the number the gateway answers with.
// "-1001: 网关的应答无效：" followed by the reason.
inline constexpr const char* kErrBadReply = "-1001: \xCD\xF8\xB9\xD8\xB5\xC4\xD3\xA6\xB4\xF0\xCE\xDE\xD0\xA7\xA3\xBA";

inline constexpr int kResultBadArgument = -2;
inline constexpr int kResultUnknown = -1000;
inline constexpr int kResultBadReply = -1001;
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
    // Runs one request: 1 with the reply body of a 2xx reply; otherwise the
    // result to report (kResultNetwork, kResultUnknown, kResultBadReply),
    // with the error text set.
    int Fetch(const char* method, const std::string& url, const std::string* body, std::string& reply);
    // The integer at the start of the reply; a negative one makes the reply
    // the error text. A reply that does not start with a number is no
    // answer of the gateway's: kResultBadReply.
    int ReplyValue(const std::string& reply);

    std::string m_serverUrl;
    std::string m_userName;
    std::string m_password;
    std::string m_errorText;
};

}  // namespace vantrel
