// Which processes the program may end when a page hangs: any descendant of
// its own, however deep and whatever became of its program file, and no
// other process.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
// The header of glibc 2.36 declares its functions without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include "RendererRecovery.h"

namespace {

// Processes of a test, below it or not, started through the shell; each
// reports its process id, and is held by a pidfd so that the test's clean-up
// can only ever end the very process it started.
class TestProcesses {
public:
    ~TestProcesses()
    {
        for (int pidfd : held_) {
            ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
            ::close(pidfd);
        }
        for (auto& shell : shells_)
            shell->waitForFinished(5000);
    }

    // `program 60` running `levels` processes below this one.
    qint64 Below(int levels, const QString& program)
    {
        // Each shell starts the next one and waits for it; the last one
        // becomes the program.
        const QString nest = QStringLiteral(
            "if [ \"$1\" -gt 1 ]; then sh -c \"$0\" \"$0\" $(($1 - 1)) \"$2\"; exit; fi; echo $$; exec \"$2\" 60");
        return Start({QStringLiteral("-c"), nest, nest, QString::number(levels), program}, program);
    }

    // `program 60` whose parent ended right after starting it: it is no
    // longer below this process.
    qint64 Orphan(const QString& program)
    {
        const qint64 pid = Start({QStringLiteral("-c"), QStringLiteral("\"$0\" 60 >/dev/null & echo $!"), program}, program);
        shells_.back()->waitForFinished(5000);
        return pid;
    }

    bool Running(qint64 pid) const { return ::kill(static_cast<pid_t>(pid), 0) == 0 && !Zombie(pid); }

private:
    // The process id the shell reports, once that process runs `program`.
    qint64 Start(const QStringList& arguments, const QString& program)
    {
        auto shell = std::make_unique<QProcess>();
        shell->start(QStringLiteral("/bin/sh"), arguments);
        if (!shell->waitForStarted(5000) || !shell->waitForReadyRead(5000))
            return 0;
        const qint64 pid = shell->readLine().trimmed().toLongLong();
        const int pidfd = ::pidfd_open(static_cast<pid_t>(pid), 0);
        if (pidfd >= 0)
            held_.push_back(pidfd);
        shells_.push_back(std::move(shell));
        const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
        const QString target = QFileInfo(program).canonicalFilePath();
        for (int i = 0; i < 500 && QFile::symLinkTarget(exe) != target; ++i)
            ::usleep(10000);
        return QFile::symLinkTarget(exe) == target ? pid : 0;
    }

    static bool Zombie(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    }

    std::vector<std::unique_ptr<QProcess>> shells_;
    std::vector<int> held_;
};

// Waits up to 5 s for the process to end; false when it still runs.
bool Ends(const TestProcesses& processes, qint64 pid)
{
    for (int i = 0; i < 500 && processes.Running(pid); ++i)
        ::usleep(10000);
    return !processes.Running(pid);
}

// Processes that run a copy of `sleep` under the name of the engine's program.
class DescendantProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Program()));
    }
    QString Program() const { return folder_.filePath(QStringLiteral("QtWebEngineProcess")); }

    QTemporaryDir folder_;
};

TEST_F(DescendantProcess, AnyDescendantIsOursAndIsEnded)
{
    // The engine's renderer is two levels below the program, three under
    // its sandbox; deeper ones are just as much ours.
    for (int levels : {1, 2, 3, 5}) {
        TestProcesses processes;
        const qint64 pid = processes.Below(levels, Program());
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(IsDescendantProcess(pid)) << levels << " levels below";
        const TEndResult result = EndDescendantProcess(pid);
        EXPECT_TRUE(result.Ended) << levels << " levels below: " << result.Why.toStdString();
        EXPECT_TRUE(Ends(processes, pid)) << levels << " levels below";
    }
}

// The engine's package upgraded during a run: the program file of its
// running processes is gone (their /proc/<pid>/exe reads "... (deleted)").
TEST_F(DescendantProcess, ADescendantWhoseProgramFileWasReplacedIsStillEnded)
{
    TestProcesses processes;
    const qint64 pid = processes.Below(2, Program());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QFile::remove(Program()));
    ASSERT_TRUE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).endsWith(QStringLiteral(" (deleted)")));

    EXPECT_TRUE(IsDescendantProcess(pid));
    const TEndResult result = EndDescendantProcess(pid);
    EXPECT_TRUE(result.Ended) << result.Why.toStdString();
    EXPECT_TRUE(Ends(processes, pid));
}

TEST_F(DescendantProcess, NoOtherProcessIsOurs)
{
    TestProcesses processes;
    const qint64 orphan = processes.Orphan(Program());
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(processes.Running(orphan));
    const std::pair<const char*, qint64> others[] = {
        {"this process", ::getpid()},
        {"its parent", ::getppid()},
        {"init", 1},
        {"a process whose parent, ours, has ended", orphan},
        {"no process (no renderer)", 0},
        {"no process (past the largest id)", 1 << 23},
    };
    for (const auto& [what, pid] : others)
        EXPECT_FALSE(IsDescendantProcess(pid)) << what;

    // Asked to end one that is not ours, or none: nothing is signalled.
    for (qint64 pid : {orphan, qint64(0), qint64(1 << 23)}) {
        const TEndResult result = EndDescendantProcess(pid);
        EXPECT_FALSE(result.Ended) << pid;
        EXPECT_FALSE(result.Why.isEmpty()) << pid;
    }
    EXPECT_TRUE(processes.Running(orphan)) << "left alone";
}

} // namespace
