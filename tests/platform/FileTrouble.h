#pragma once
// Real file-system trouble for tests of what a failed write or read leaves
// behind: a disk that runs out of room, a size limit on files, a file that
// the user cannot read. Tests run as root in CI, where mode bits do not stop
// a read, so an unreadable file is made by running as another user.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

// The user that tests take as "someone else" (nobody).
inline constexpr uid_t OtherUid = 65534;
inline constexpr gid_t OtherGid = 65534;

inline bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// Starts `body` in a child process, as OtherUid when `asOtherUser` (only
// root can), and gives the child's pid; -1 when none could be started. The
// child ends with the body's result.
inline pid_t StartChild(const std::function<int()>& body, bool asOtherUser)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (asOtherUser && (::setgroups(0, nullptr) != 0 || ::setgid(OtherGid) != 0 || ::setuid(OtherUid) != 0))
            ::_exit(255);
        ::_exit(body());
    }
    return child;
}

// The exit code of a child that StartChild started; -1 when it could not
// become the user or died.
inline int WaitForChild(pid_t child)
{
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// Whether the child ends within `ms` milliseconds; its exit code then goes
// to `result`, and the child is not to be waited for again.
inline bool EndsWithin(pid_t child, int ms, int& result)
{
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child) {
            result = WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (got < 0) {
            result = -1;
            return true;
        }
        if (waited >= ms)
            return false;
        ::usleep(10000);
    }
}

// Runs `body` in a child process as OtherUid (only root can) and gives its
// exit code; -1 when the child could not become that user or died.
inline int RunAsOtherUser(const std::function<int()>& body)
{
    return WaitForChild(StartChild(body, true));
}

// A small tmpfs mounted over a folder for as long as the object lives.
// Mounted() is false where mounting is not allowed (not root, a container
// without the right): the test then skips.
class TSmallDisk {
public:
    TSmallDisk(std::filesystem::path folder, size_t bytes) : folder_(std::move(folder))
    {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TSmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return mounted_; }

    // Fills what room is left with a file of its own, so that the next
    // write that needs a new block fails with ENOSPC.
    void Fill() const
    {
        std::FILE* f = std::fopen((folder_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(512, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
        // A partly written block may still leave a few bytes: take them too.
        f = std::fopen((folder_ / "filler2").c_str(), "wb");
        if (f) {
            std::setvbuf(f, nullptr, _IONBF, 0);
            while (std::fputc('f', f) != EOF) {
            }
            std::fclose(f);
        }
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// While the object lives, no file of this process may grow beyond `bytes`:
// a write past it fails with EFBIG (SIGXFSZ ignored). Works for root and
// for any other user, without mounting anything.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};
