/*
 * Connects to the configured proxy when its type is kProxyHttp; any other type connects straight
 * to the requested host and port.
 */
#include "ProxySocket.h"

namespace vantrel {

void CProxySocket::SetProxy(int type, const std::string& host, int port)
{
    m_proxyType = type;
    m_proxyHost = host;
    m_proxyPort = port;
}

bool CProxySocket::Connect(const std::string& host, int port)
{
    if (m_proxyType == kProxyHttp)
        return ConnectDirect(m_proxyHost, m_proxyPort);
    return ConnectDirect(host, port);
}

}  // namespace vantrel
