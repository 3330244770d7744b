// Access to the platform's internet cookie store.
//
// Requests carry the cookies the store already holds for the gateway site;
// cookies set by replies are not kept. Platforms without a store (Linux)
// return nothing, so no Cookie header is sent there. A Windows build supplies
// a WinInet-backed implementation of CookiesForSite.
#pragma once

#include <string>

namespace vantrel {

// Most characters of cookie text taken from the store.
inline constexpr size_t kMaxCookieText = 4095;

// Site base of an http URL: the lower-cased URL up to and including the first
// "/" after "http://" (the whole lower-cased URL when there is none). Empty
// for other schemes.
std::string CookieSiteBase(const std::string& url);

// Cookie text the platform store holds for the site base; empty when none.
std::string CookiesForSite(const std::string& siteBase);

}  // namespace vantrel
