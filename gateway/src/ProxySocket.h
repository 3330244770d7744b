// Socket that can reach its peer through an HTTP proxy.
#pragma once

#include "HiSocket.h"

#include <string>

namespace vantrel {

class CProxySocket : public CHiSocket {
public:
    static constexpr int kProxyNone = 0;
    static constexpr int kProxyHttp = 4;

    // With an HTTP proxy set, connects to the proxy instead of host:port.
    bool Connect(const std::string& host, int port) override;

    void SetProxy(int type, const std::string& host, int port);
    bool UsesHttpProxy() const { return m_proxyType == kProxyHttp; }
    const std::string& ProxyHost() const { return m_proxyHost; }
    int ProxyPort() const { return m_proxyPort; }

private:
    int m_proxyType = kProxyNone;
    std::string m_proxyHost;
    int m_proxyPort = 0;
};

}  // namespace vantrel
