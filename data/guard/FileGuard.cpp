// Built without fortification: this file defines open() itself.
#undef _FORTIFY_SOURCE
#include "FileGuard.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using OpenFn = int (*)(const char *, int, ...);
using OpenAtFn = int (*)(int, const char *, int, ...);
using CloseFn = int (*)(int);
using FopenFn = FILE *(*)(const char *, const char *);

template<typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Guard
{
    std::mutex lock;
    std::set<std::string> names;                      // canonical paths: db, -wal, -shm, -journal
    std::map<int, std::pair<dev_t, ino_t>> held;      // SQLite's own descriptors of those files
    std::atomic<bool> active{false};
    std::atomic<int> parked{0};
    std::atomic<int> refused{0};

    // Called with the lock held.
    void update() { active.store(!names.empty() || !held.empty()); }
    bool holds(const struct stat &st) const
    {
        for (const auto &[fd, inode] : held)
            if (inode.first == st.st_dev && inode.second == st.st_ino)
                return true;
        return false;
    }
};


// The C library's own calls, found once. They are found when the library is
// loaded, before the program starts any process: a child process between
// fork and exec closes descriptors through close() above, and must find
// everything ready (building a static there, in memory shared with the
// parent under vfork, breaks the parent).
struct RealCalls
{
    OpenFn open = real<OpenFn>("open");
    OpenFn open64 = real<OpenFn>("open64");
    OpenAtFn openat = real<OpenAtFn>("openat");
    OpenAtFn openat64 = real<OpenAtFn>("openat64");
    FopenFn fopen = real<FopenFn>("fopen");
    FopenFn fopen64 = real<FopenFn>("fopen64");
    CloseFn close = real<CloseFn>("close");
};

const RealCalls &realCalls()
{
    static const RealCalls calls;
    return calls;
}

Guard &guard()
{
    static Guard *g = new Guard; // never destroyed: closes run until the very end
    return *g;
}

// The canonical form of a path whose last part may not exist yet: its
// folders resolved, and its last part too while that is a symbolic link.
// SQLite opens the file a link names and keeps its -wal, -shm and -journal
// beside that file, not beside the link, so the guarded names are those of
// the file itself, and a link to one of them is that file.
std::string canonical(const char *path, int dirfd = AT_FDCWD)
{
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                return {};
        } else {
            const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
            const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
            if (n <= 0)
                return {};
            base[n] = '\0';
        }
        full = std::string(base) + "/" + path;
    }
    for (int hops = 0; hops < 40; ++hops) {
        const size_t slash = full.rfind('/');
        const std::string dir = slash == 0 ? "/" : full.substr(0, slash);
        const std::string leaf = full.substr(slash + 1);
        char resolved[PATH_MAX];
        if (!realpath(dir.c_str(), resolved))
            return full;
        const std::string folder = resolved;
        const std::string file = folder + (folder == "/" ? "" : "/") + leaf;
        char target[PATH_MAX];
        const ssize_t n = leaf.empty() ? -1 : readlink(file.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return file; // not a link (or not there yet): this is the file
        target[n] = '\0';
        full = target[0] == '/' ? std::string(target) : folder + "/" + target;
    }
    return full;
}

// A file is the database's while SQLite holds it open (whatever name or link
// reaches it), and under the database's names while the database is open.
// Only the inodes SQLite holds open count: a file deleted and its inode
// number given to a new one (an export, a photo) is never mistaken for it.
bool isProtectedPath(const char *path, int dirfd = AT_FDCWD)
{
    Guard &g = guard();
    if (!g.active.load() || !path || !*path)
        return false;
    struct stat st;
    const bool exists = fstatat(dirfd, path, &st, 0) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    std::lock_guard<std::mutex> l(g.lock);
    if (exists && g.holds(st))
        return true;
    if (g.names.empty())
        return false;
    return g.names.count(canonical(path, dirfd)) > 0;
}

bool isProtectedFd(int fd)
{
    Guard &g = guard();
    if (!g.active.load())
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::lock_guard<std::mutex> l(g.lock);
    return g.holds(st);
}

int refuse()
{
    guard().refused.fetch_add(1);
    errno = EACCES;
    return -1;
}

mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}

// Adds the database file and its -wal, -shm and -journal to the guarded
// names, or takes them away.
__attribute__((constructor)) void warmUp()
{
    realCalls();
    guard();
}

void guardNames(const char *path, bool add)
{
    Guard &g = guard();
    const std::string base = canonical(path);
    if (base.empty())
        return;
    std::lock_guard<std::mutex> l(g.lock);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        if (add)
            g.names.insert(base + suffix);
        else
            g.names.erase(base + suffix);
    }
    g.update();
}

} // namespace

extern "C" {

void lumenta_guard_protect(const char *path)
{
    guardNames(path, true);
}

void lumenta_guard_release(const char *path)
{
    guardNames(path, false);
}

int lumenta_guard_real_open(const char *path, int flags, int mode)
{
    const OpenFn fn = realCalls().open64;
    const int fd = fn(path, flags, mode);
    // The descriptors SQLite holds on the database's files: while one is
    // open, no other opener may reach that file.
    if (fd >= 0 && guard().active.load()) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const std::string c = canonical(path);
            Guard &g = guard();
            std::lock_guard<std::mutex> l(g.lock);
            if (g.names.count(c))
                g.held[fd] = {st.st_dev, st.st_ino};
            g.update();
        }
    }
    return fd;
}

int lumenta_guard_real_close(int fd)
{
    const CloseFn fn = realCalls().close;
    {
        Guard &g = guard();
        std::lock_guard<std::mutex> l(g.lock);
        if (g.held.erase(fd))
            g.update();
    }
    return fn(fd);
}

int lumenta_guard_parked_count(void)
{
    return guard().parked.load();
}

int lumenta_guard_refused_count(void)
{
    return guard().refused.load();
}

// ---- the interposed calls -------------------------------------------------

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (isProtectedPath(path))
        return refuse();
    const OpenFn fn = realCalls().open;
    return fn(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (isProtectedPath(path))
        return refuse();
    const OpenFn fn = realCalls().open64;
    return fn(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (isProtectedPath(path, dirfd))
        return refuse();
    const OpenAtFn fn = realCalls().openat;
    return fn(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    if (isProtectedPath(path, dirfd))
        return refuse();
    const OpenAtFn fn = realCalls().openat64;
    return fn(dirfd, path, flags, mode);
}

// The checked variants compiled code calls with _FORTIFY_SOURCE.
int __open_2(const char *path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}

int __openat_2(int dirfd, const char *path, int flags)
{
    return openat(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    return openat64(dirfd, path, flags);
}

FILE *fopen(const char *path, const char *mode)
{
    if (isProtectedPath(path)) {
        refuse();
        return nullptr;
    }
    const FopenFn fn = realCalls().fopen;
    return fn(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    if (isProtectedPath(path)) {
        refuse();
        return nullptr;
    }
    const FopenFn fn = realCalls().fopen64;
    return fn(path, mode);
}

int close(int fd)
{
    if (isProtectedFd(fd)) {
        // Closing it would drop SQLite's locks on the file: it stays open.
        guard().parked.fetch_add(1);
        return 0;
    }
    const CloseFn fn = realCalls().close;
    return fn(fd);
}

} // extern "C"
