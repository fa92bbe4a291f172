// Runs a live test program as an ordinary user with the engine's sandbox on,
// as the program's users run it:
//
//     run_as_ordinary_user <test program> [arguments...]
//
// Run as root (as CI runs the tests), the program is copied into a fresh
// folder that any user can reach and run as user 65534 ("nobody"), with a
// home and a runtime folder of its own; run by an ordinary user, it runs as
// that user. The engine's sandbox is left on (QTWEBENGINE_DISABLE_SANDBOX
// is not passed on) and the test program is told to expect it. The sandbox
// needs an unprivileged user to be able to make user namespaces: where the
// machine does not allow that, the run is skipped with code 77 and the
// reason.

#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <vector>

#include "EngineSandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int Skipped = 77;
constexpr uid_t OrdinaryUid = 65534;
constexpr gid_t OrdinaryGid = 65534;

// The first line of a file, or `missing` when it cannot be read.
std::string FirstLine(const char* path, const char* missing)
{
    std::ifstream file(path);
    std::string line;
    return std::getline(file, line) ? line : missing;
}

// Switches this process to the user; false when that fails.
bool BecomeUser(uid_t uid, gid_t gid)
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// Whether the user may make a user namespace with a pid and a network
// namespace in it, as the engine's sandbox does; an empty text when it may,
// otherwise why not.
std::string UserNamespacesRefused(uid_t uid, gid_t gid)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        if (!BecomeUser(uid, gid))
            ::_exit(2);
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return "cannot switch to uid " + std::to_string(uid);
    return "an unprivileged user cannot make user namespaces here (kernel.unprivileged_userns_clone=" +
           FirstLine("/proc/sys/kernel/unprivileged_userns_clone", "absent") +
           ", user.max_user_namespaces=" + FirstLine("/proc/sys/user/max_user_namespaces", "absent") + ")";
}

// A fresh folder that every user can reach, with the program copied in and
// a home and a runtime folder that belong to the user.
struct RunFolder {
    fs::path Root;
    fs::path Program;
    fs::path Home;
    fs::path Runtime;

    ~RunFolder()
    {
        std::error_code ignored;
        if (!Root.empty())
            fs::remove_all(Root, ignored);
    }

    // An empty text when it is made, otherwise why not.
    std::string Make(const fs::path& program, uid_t uid, gid_t gid)
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-ordinary-user-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return std::string("mkdtemp: ") + std::strerror(errno);
        Root = pattern;
        Program = Root / program.filename();
        Home = Root / "home";
        Runtime = Root / "runtime";
        std::error_code error;
        fs::permissions(Root, fs::perms(0755), error);
        if (!error)
            fs::copy_file(program, Program, error);
        if (!error)
            fs::permissions(Program, fs::perms(0755), error);
        for (const fs::path& own : {Home, Runtime}) {
            if (!error)
                fs::create_directory(own, error);
            if (!error)
                fs::permissions(own, fs::perms(0700), error);
            if (!error && ::chown(own.c_str(), uid, gid) != 0)
                return "chown " + own.string() + ": " + std::strerror(errno);
        }
        return error ? error.message() : std::string();
    }
};

// The environment of the test program: only what it needs, the engine's
// sandbox not turned off.
std::vector<std::string> Environment(const RunFolder& folder)
{
    std::vector<std::string> environment = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + folder.Home.string(),
        "XDG_RUNTIME_DIR=" + folder.Runtime.string(),
        "TMPDIR=" + folder.Home.string(),
        "QT_QPA_PLATFORM=offscreen",
        "LC_ALL=C",
        std::string(EngineSandboxVariable) + "=1",
    };
    if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
        environment.push_back(std::string("QTWEBENGINE_CHROMIUM_FLAGS=") + flags);
    return environment;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <test program> [arguments...]\n", argv[0]);
        return 2;
    }
    const bool root = ::geteuid() == 0;
    const uid_t uid = root ? OrdinaryUid : ::geteuid();
    const gid_t gid = root ? OrdinaryGid : ::getegid();

    const std::string refused = UserNamespacesRefused(uid, gid);
    if (!refused.empty()) {
        std::printf("skipped: the engine's sandbox cannot run as uid %u: %s\n", uid, refused.c_str());
        return Skipped;
    }
    RunFolder folder;
    const std::string unmade = folder.Make(argv[1], uid, gid);
    if (!unmade.empty()) {
        std::fprintf(stderr, "cannot prepare the run folder: %s\n", unmade.c_str());
        return 1;
    }

    const std::vector<std::string> environment = Environment(folder);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> args = {const_cast<char*>(folder.Program.c_str())};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    std::printf("running %s as uid %u, gid %u, with the engine's sandbox on\n", folder.Program.c_str(), uid, gid);
    std::fflush(stdout);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        if (::chdir(folder.Root.c_str()) != 0 || !BecomeUser(uid, gid)) {
            ::dprintf(2, "cannot become uid %u: %s\n", uid, std::strerror(errno));
            ::_exit(127);
        }
        // Ends with this program (a change of user clears the setting, so
        // it comes after).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::execve(args[0], args.data(), envp.data());
        ::dprintf(2, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "the test program ended by signal %d\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
