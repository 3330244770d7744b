/*
 * Derives the lower-cased site base that keys cookie lookups. Outside Windows, every lookup
 * answers with empty text.
 */
#include "CookieStore.h"

#include "Text.h"

namespace vantrel {

std::string CookieSiteBase(const std::string& url)
{
    const std::string lower = LowerAscii(url);
    static constexpr std::string_view kScheme = "http://";
    if (lower.compare(0, kScheme.size(), kScheme) != 0)
        return std::string();
    const size_t slash = lower.find('/', kScheme.size());
    return slash == std::string::npos ? lower : lower.substr(0, slash + 1);
}

#if !defined(_WIN32)
std::string CookiesForSite(const std::string& /*siteBase*/)
{
    return std::string();  // no system cookie store on this platform
}
#endif

}  // namespace vantrel
