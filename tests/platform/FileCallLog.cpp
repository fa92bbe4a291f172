#include "FileCallLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

struct TLog {
    std::mutex Lock;
    std::vector<std::string> Flushed;
    std::vector<TModeChange> ModeChanges;
    std::optional<TFileFault> Fault;
    std::atomic<bool> Armed{false};  // whether Fault holds one: write looks at nothing else when not
    std::function<void(TFileCall, const std::string&)> BeforeCall;
    std::atomic<bool> Hooked{false};  // whether BeforeCall holds one: write looks at nothing else when not
};

TLog& Log()
{
    static TLog log;
    return log;
}

// What a link of /proc names.
std::string Named(const std::string& link)
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The path that an open descriptor stands for.
std::string PathOf(int fd)
{
    return Named("/proc/self/fd/" + std::to_string(fd));
}

// The path of `name` in the folder open at `at` (AT_FDCWD: the working one).
std::string PathAt(int at, const char* name)
{
    if (name[0] == '/')
        return name;
    return (at == AT_FDCWD ? Named("/proc/self/cwd") : PathOf(at)) + "/" + name;
}

// What the armed fault makes of a call on `path`: nothing (the call goes on
// unchanged), a number of bytes to let through (Write), or a failure.
struct TVerdict {
    bool Fails = false;
    int Error = 0;
    std::optional<size_t> Limit;  // Write: at most this many bytes go through
};

TVerdict Judge(TFileCall call, const std::string& path, size_t bytes = 0)
{
    TVerdict verdict;
    if (!Log().Armed.load())
        return verdict;
    const std::lock_guard lock(Log().Lock);
    auto& fault = Log().Fault;
    if (!fault || fault->Call != call || fault->Path != path)
        return verdict;
    if (fault->Pass > 0) {
        if (call == TFileCall::Write) {
            verdict.Limit = std::min(bytes, fault->Pass);
            fault->Pass -= *verdict.Limit;
        } else {
            --fault->Pass;
        }
        return verdict;
    }
    verdict.Fails = true;
    verdict.Error = fault->Error;
    fault.reset();
    Log().Armed = false;
    return verdict;
}

// Whether the armed fault fails the call (errno set); for calls that fail
// whole or not at all.
bool Fails(TFileCall call, const std::string& path)
{
    const auto verdict = Judge(call, path);
    if (verdict.Fails)
        errno = verdict.Error;
    return verdict.Fails;
}

// Runs the hook before a call, unless the call comes from the hook itself.
void RunHook(TFileCall call, const std::string& path)
{
    thread_local bool inHook = false;
    if (inHook || !Log().Hooked.load())
        return;
    std::function<void(TFileCall, const std::string&)> hook;
    {
        const std::lock_guard lock(Log().Lock);
        hook = Log().BeforeCall;
    }
    if (!hook)
        return;
    inHook = true;
    hook(call, path);
    inHook = false;
}

// A call that fails whole or not at all: the hook, then the armed fault or,
// when none fails it, the kernel's call.
template <class F>
int Through(TFileCall call, const std::string& path, F kernelCall)
{
    const int saved = errno;
    RunHook(call, path);
    if (Fails(call, path))
        return -1;
    errno = saved;
    return static_cast<int>(kernelCall());
}

// An open of `name` in the folder open at `at`: through the hook and the
// armed fault only when there are any, as every open of the test program
// comes here.
int OpenAt(int at, const char* name, int flags, mode_t mode)
{
    const auto kernelCall = [&] { return ::syscall(SYS_openat, at, name, flags, mode); };
    if (!Log().Armed.load() && !Log().Hooked.load())
        return static_cast<int>(kernelCall());
    return Through(TFileCall::Open, PathAt(at, name), kernelCall);
}

// The mode that an open with `flags` is given after them: only one that
// may make a file (O_CREAT, O_TMPFILE) has one.
mode_t ModeAfter(int flags, va_list args)
{
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return makes ? va_arg(args, mode_t) : 0;
}

} // namespace

void ClearFileCallLog()
{
    const std::lock_guard lock(Log().Lock);
    Log().Flushed.clear();
    Log().ModeChanges.clear();
}

std::vector<std::string> FlushedPaths()
{
    const std::lock_guard lock(Log().Lock);
    return Log().Flushed;
}

std::vector<TModeChange> ModeChanges()
{
    const std::lock_guard lock(Log().Lock);
    return Log().ModeChanges;
}

void InjectFault(TFileFault fault)
{
    const std::lock_guard lock(Log().Lock);
    Log().Fault = std::move(fault);
    Log().Armed = true;
}

void ClearFault()
{
    const std::lock_guard lock(Log().Lock);
    Log().Fault.reset();
    Log().Armed = false;
}

void BeforeCall(std::function<void(TFileCall call, const std::string& path)> hook)
{
    const std::lock_guard lock(Log().Lock);
    Log().Hooked = static_cast<bool>(hook);
    Log().BeforeCall = std::move(hook);
}

// In front of the C library's: the code under test calls these.
extern "C" int fsync(int fd)
{
    std::string path = PathOf(fd);
    {
        const std::lock_guard lock(Log().Lock);
        Log().Flushed.push_back(path);
    }
    return Through(TFileCall::Fsync, path, [&] { return ::syscall(SYS_fsync, fd); });
}

extern "C" int fchmod(int fd, mode_t mode)
{
    const int saved = errno;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::string path = PathOf(fd);
        const std::lock_guard lock(Log().Lock);
        Log().ModeChanges.push_back({std::move(path), info.st_mode & 07777, mode & 07777});
    }
    errno = saved;
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    if (Log().Armed.load() || Log().Hooked.load()) {
        const int saved = errno;
        const std::string path = PathOf(fd);
        RunHook(TFileCall::Write, path);
        const auto verdict = Judge(TFileCall::Write, path, count);
        if (verdict.Fails) {
            errno = verdict.Error;
            return -1;
        }
        if (verdict.Limit)
            count = *verdict.Limit;
        errno = saved;
    }
    return ::syscall(SYS_write, fd, data, count);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    return Through(TFileCall::Fallocate, PathOf(fd), [&] { return ::syscall(SYS_fallocate, fd, mode, offset, length); });
}

extern "C" int ftruncate(int fd, off_t length)
{
    return Through(TFileCall::Truncate, PathOf(fd), [&] { return ::syscall(SYS_ftruncate, fd, length); });
}

extern "C" int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned int flags)
{
    return Through(TFileCall::Rename, PathAt(toAt, to),
                   [&] { return ::syscall(SYS_renameat2, fromAt, from, toAt, to, flags); });
}

extern "C" int open(const char* name, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeAfter(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, name, flags, mode);
}

extern "C" int openat(int at, const char* name, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeAfter(flags, args);
    va_end(args);
    return OpenAt(at, name, flags, mode);
}

// What the C library's checked headers (_FORTIFY_SOURCE) call for an open
// without a mode.
extern "C" int __open_2(const char* name, int flags)
{
    return OpenAt(AT_FDCWD, name, flags, 0);
}

extern "C" int __openat_2(int at, const char* name, int flags)
{
    return OpenAt(at, name, flags, 0);
}
