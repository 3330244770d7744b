/*
 * Simulates the card device's four C entry points on one process-wide Device record, all under one
 * mutex. On first use the record takes its open, reset and write results from environment
 * variables. The Hce300Simulator setters and reset() replace those results, and its accessors read
 * back what the calls left. HCE300_Write works only after HCE300_Open has set the open flag.
 */
#include "Hce300Simulator.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Device
{
    bool configured = false;
    int openResult = 0;
    int resetResult = 0;
    int writeResult = 0;
    bool open = false;
    int opens = 0;
    int closes = 0;
    int port = 0;
    int track = 0;
    std::string written;
};

std::mutex &lock()
{
    static std::mutex m;
    return m;
}

int envResult(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    const long r = std::strtol(v, &end, 10);
    // strtol skips leading blanks but must consume the rest of the value: "-12" gives -12, while
    // "-12 " or "abc" gives the fallback.
    return (end && *end == '\0') ? int(r) : fallback;
}

Device &device()
{
    static Device d;
    if (!d.configured) {
        d.configured = true;
        d.openResult = envResult("LUMENTA_HCE300_OPEN", 0);
        d.resetResult = envResult("LUMENTA_HCE300_RESET", 0);
        d.writeResult = envResult("LUMENTA_HCE300_WRITE", 0);
    }
    return d;
}

constexpr std::size_t MaxText = 255;

} // namespace

extern "C" int HCE300_Open(int port)
{
    std::lock_guard g(lock());
    Device &d = device();
    ++d.opens;
    d.port = port;
    // Only -1, -10 and -12 leave the device closed; any other result, zero or not, marks it open.
    d.open = d.openResult != -1 && d.openResult != -10 && d.openResult != -12;
    return d.openResult;
}

extern "C" void HCE300_Close(void)
{
    std::lock_guard g(lock());
    Device &d = device();
    ++d.closes;
    d.open = false;
}

extern "C" int HCE300_Reset(int port)
{
    std::lock_guard g(lock());
    Device &d = device();
    d.port = port;
    return d.resetResult;
}

extern "C" int HCE300_Write(int track, const char *text)
{
    std::lock_guard g(lock());
    Device &d = device();
    d.track = track;
    // The length check comes before the open check, so an over-long text gets -2 even on a closed
    // device; the track is recorded either way.
    if (!text || std::strlen(text) > MaxText)
        return -2; // no text, or longer than a track holds
    if (!d.open)
        return -10;
    // With a failure result preset, lastWritten() keeps the earlier text.
    if (d.writeResult == 0)
        d.written = text;
    return d.writeResult;
}

namespace Hce300Simulator {

void setOpenResult(int result)
{
    std::lock_guard g(lock());
    device().openResult = result;
}

void setResetResult(int result)
{
    std::lock_guard g(lock());
    device().resetResult = result;
}

void setWriteResult(int result)
{
    std::lock_guard g(lock());
    device().writeResult = result;
}

void reset()
{
    std::lock_guard g(lock());
    Device &d = device();
    d = Device{};
    // Marking it configured keeps device() from rereading the environment, so after reset() every
    // result is zero whatever the variables say.
    d.configured = true;
}

bool isOpen() { std::lock_guard g(lock()); return device().open; }
int openCount() { std::lock_guard g(lock()); return device().opens; }
int closeCount() { std::lock_guard g(lock()); return device().closes; }
int lastPort() { std::lock_guard g(lock()); return device().port; }
int lastTrack() { std::lock_guard g(lock()); return device().track; }
std::string lastWritten() { std::lock_guard g(lock()); return device().written; }

std::string libraryPath()
{
    Dl_info info{};
    // dladdr names the file of the loaded object that holds HCE300_Open; an empty string comes
    // back when it cannot.
    if (dladdr(reinterpret_cast<void *>(&HCE300_Open), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

} // namespace Hce300Simulator
