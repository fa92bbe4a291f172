#include "FileCallLog.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace {

struct TLog {
    std::mutex Lock;
    std::vector<std::string> Flushed;
    std::vector<TModeChange> ModeChanges;
};

TLog& Log()
{
    static TLog log;
    return log;
}

// The path that an open descriptor stands for.
std::string PathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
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

// In front of the C library's: the code under test calls these.
extern "C" int fsync(int fd)
{
    const int saved = errno;
    std::string path = PathOf(fd);
    {
        const std::lock_guard lock(Log().Lock);
        Log().Flushed.push_back(std::move(path));
    }
    errno = saved;
    return static_cast<int>(::syscall(SYS_fsync, fd));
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
