// The exported C functions. Nothing may escape them but a result: every
// entry point catches whatever the C++ side throws (in practice only
// std::bad_alloc) and turns it into a failure result.
#include "vantrel.h"

#include "IniDocument.h"
#include "Platform.h"
#include "SmsSession.h"
#include "Text.h"

#include <new>

using vantrel::CIniDocument;
using vantrel::CSmsSession;
using vantrel::TextArg;

namespace {

constexpr int kVersion = 100;
constexpr const char* kGateIni = "smsgate.ini";
constexpr const char* kGateSection = "SMSAgent";

// The handle is the CSmsSession pointer that qxtelOpen returned, cast back unchecked. The
// precondition is that it came from qxtelOpen and has not been closed.
CSmsSession* Session(QXTEL_HANDLE handle)
{
    return static_cast<CSmsSession*>(handle);
}

// The send, query and set calls pass QXTEL_ERR_NETWORK, so an exception reads as a request that
// never reached the gateway. qxtelQuickSetup passes 0, meaning "not written".
template <typename Fn>
int Guarded(Fn&& fn, int onException) noexcept
{
    try {
        return fn();
    } catch (...) {
        return onException;
    }
}

}  // namespace

extern "C" {

QXTEL_API int QXTEL_CALL qxtelGetVersion(void)
{
    return kVersion;
}

// Any exception thrown while copying the texts or building the session becomes a null handle,
// which is the only failure qxtelOpen reports.
QXTEL_API QXTEL_HANDLE QXTEL_CALL qxtelOpen(const char* serverUrl, const char* userName, const char* password)
{
    try {
        return new CSmsSession(TextArg(serverUrl), TextArg(userName), TextArg(password));
    } catch (...) {
        return nullptr;
    }
}

QXTEL_API int QXTEL_CALL qxtelClose(QXTEL_HANDLE handle)
{
    // Deleting a null pointer does nothing, which is why a null handle is accepted.
    delete Session(handle);
    return 0;
}

QXTEL_API const char* QXTEL_CALL qxtelGetErrorText(QXTEL_HANDLE handle)
{
    // A null handle gets a static empty literal, so the caller always receives a printable string.
    if (handle == nullptr)
        return "";
    return Session(handle)->ErrorText();
}

QXTEL_API int QXTEL_CALL qxtelSend(QXTEL_HANDLE handle, const char* mobiles, const char* text, int /*reserved*/)
{
    // The handle check sits outside Guarded, so a null handle gives -1 rather than the -3 that an
    // exception would give.
    if (handle == nullptr)
        return QXTEL_ERR_HANDLE;
    return Guarded([&] { return Session(handle)->Send(TextArg(mobiles), TextArg(text), false); }, QXTEL_ERR_NETWORK);
}

QXTEL_API int QXTEL_CALL qxtelSendEx(QXTEL_HANDLE handle, const char* mobiles, const char* text, int /*reserved*/)
{
    if (handle == nullptr)
        return QXTEL_ERR_HANDLE;
    return Guarded([&] { return Session(handle)->Send(TextArg(mobiles), TextArg(text), true); }, QXTEL_ERR_NETWORK);
}

QXTEL_API int QXTEL_CALL qxtelQueryAccount(QXTEL_HANDLE handle)
{
    if (handle == nullptr)
        return QXTEL_ERR_HANDLE;
    return Guarded([&] { return Session(handle)->QueryAccount(); }, QXTEL_ERR_NETWORK);
}

QXTEL_API int QXTEL_CALL qxtelSetRelay(QXTEL_HANDLE handle, const char* relayMobile)
{
    if (handle == nullptr)
        return QXTEL_ERR_HANDLE;
    return Guarded([&] { return Session(handle)->SetRelay(TextArg(relayMobile)); }, QXTEL_ERR_NETWORK);
}

QXTEL_API int QXTEL_CALL qxtelSetMyServer(QXTEL_HANDLE handle, const char* serverAddress)
{
    if (handle == nullptr)
        return QXTEL_ERR_HANDLE;
    return Guarded([&] { return Session(handle)->SetMyServer(TextArg(serverAddress)); }, QXTEL_ERR_NETWORK);
}

QXTEL_API int QXTEL_CALL qxtelQuickSetup(const char* serverUrl, const char* userName, const char* password)
{
    return Guarded(
        [&] {
            CIniDocument doc;
            doc.Add(kGateSection, "ServerURL", TextArg(serverUrl));
            doc.Add(kGateSection, "UserName", TextArg(userName));
            doc.Add(kGateSection, "UserPass", TextArg(password));
            // Only the three keys are written. The result is 1 only when Save reports success.
            return doc.Save(vantrel::HostDirectory() + kGateIni) ? 1 : 0;
        },
        0);
}

QXTEL_API int QXTEL_CALL qxtelQuickSend(const char* mobiles, const char* text)
{
    return Guarded(
        [&] {
            CIniDocument doc;
            // The Load result is not checked; the send that follows decides the outcome.
            doc.Load(vantrel::HostDirectory() + kGateIni);
            // QuickSend also accepts full-width semicolons, blanks and line breaks, so the list is
            // first rewritten into the ";" form that qxtelSend takes.
            const std::string numbers = vantrel::NormalizeMobileList(TextArg(mobiles));
            QXTEL_HANDLE session = qxtelOpen(doc.Get(kGateSection, "ServerURL").c_str(),
                                             doc.Get(kGateSection, "UserName").c_str(),
                                             doc.Get(kGateSection, "UserPass").c_str());
            if (session == nullptr)
                return QXTEL_ERR_NETWORK;
            // The raw text goes through, because qxtelSend makes its own TextArg. The session is
            // closed whatever the result.
            const int result = qxtelSend(session, numbers.c_str(), text, 0);
            qxtelClose(session);
            return result;
        },
        QXTEL_ERR_NETWORK);
}

}  // extern "C"
