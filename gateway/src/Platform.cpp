/*
 * Provides the Linux side of the platform services: the executable's directory from
 * /proc/self/exe, a temporary directory from TMPDIR or /tmp, the process id and the kernel thread
 * id, an append-only trace file opened once per process, and an INI reader that scans the file
 * afresh on every lookup. TempDirectory and the trace file both build on HostDirectory, so when
 * that comes back empty they end up with paths relative to the current directory.
 */
#include "Platform.h"

#include "Text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel {

std::string HostDirectory()
{
    std::string path(PATH_MAX, '\0');
    for (;;) {
        // readlink adds no NUL and shows truncation only by filling the whole buffer, so a result
        // as long as the buffer is tried again with twice the size.
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // Keeps the trailing slash: /opt/app/bin/host gives /opt/app/bin/.
    path.resize(slash + 1);
    return path;
}

std::string TempDirectory()
{
    std::string dir;
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && *env != '\0')
        dir = env;
    else
        dir = "/tmp";
    struct stat st {};
    // A TMPDIR, or a /tmp, that is missing or is not a directory falls back to the host directory,
    // not to /tmp.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return HostDirectory();
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

unsigned long ThreadId()
{
    // The kernel's thread id from gettid; in the main thread it equals the process id.
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}

namespace {

// The library's only process-wide state: the open trace file.
class TraceFile {
public:
    TraceFile()
    {
        const std::string path = HostDirectory() + "trace.log";
        // When the file cannot be opened, m_fd stays negative and every later Write does nothing;
        // the open is not tried again.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~TraceFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void Write(const char* text) const
    {
        if (m_fd < 0)
            return;
        // The text goes out exactly as given: no line end is added, so callers supply their own.
        const size_t len = std::strlen(text);
        // O_APPEND makes the single write land whole at the end of the file.
        ssize_t rc;
        do {
            rc = ::write(m_fd, text, len);
        } while (rc < 0 && errno == EINTR);
    }

private:
    int m_fd = -1;
};

}  // namespace

void TraceLine(const char* text)
{
    // Built on the first call, and the language makes that initialisation happen once even with
    // concurrent callers.
    static const TraceFile file;
    file.Write(text);
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trimmed(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string ProfileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& fallback)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return fallback;
    std::string content;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        content.append(buf, n);
    std::fclose(f);

    bool inSection = false;
    bool sectionSeen = false;
    size_t pos = 0;
    // The <= makes a final line without LF still get read; an empty file runs the loop once with
    // an empty line.
    while (pos <= content.size()) {
        size_t eol = content.find('\n', pos);
        if (eol == std::string::npos)
            eol = content.size();
        std::string line = Trimmed(std::string_view(content).substr(pos, eol - pos));
        pos = eol + 1;
        // The CR of a CR LF line can sit after trailing blanks, so the line is trimmed again once
        // the CR is removed.
        if (!line.empty() && line.back() == '\r')
            line = Trimmed(std::string_view(line).substr(0, line.size() - 1));
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos)
                continue;
            // Once the first matching section has been read, the next header of any name ends the
            // search.
            if (sectionSeen && inSection)
                break;  // only the first section of that name counts
            inSection = EqualsNoCase(Trimmed(std::string_view(line).substr(1, close - 1)), section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!EqualsNoCase(Trimmed(std::string_view(line).substr(0, eq)), key))
            continue;
        std::string value = Trimmed(std::string_view(line).substr(eq + 1));
        // One pair of matching quotes is removed: "abc" in double quotes gives abc, while a lone
        // quote or mismatched quotes stay as they are.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return fallback;
}

long ProfileInt(const std::string& path, const std::string& section,
                const std::string& key, long fallback)
{
    const std::string value = ProfileString(path, section, key, std::string());
    // A key with an empty value gives the fallback, the same as a missing key.
    if (value.empty())
        return fallback;
    return LeadingInteger(value);
}

}  // namespace vantrel
