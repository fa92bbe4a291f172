#include "RendererRecovery.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QWebEngineScript>
#include <cerrno>
#include <csignal>
#include <unistd.h>
// The header of glibc 2.36 declares its functions without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include "AnsiQt.h"
#include "LiveDomSession.h"
#include "LiveWebPage.h"
#include "Main.h"

namespace {

struct TRecoveryTexts {
    std::string Ended = Utf8ToAnsi("页面渲染进程意外结束，已重新载入页面。");
    std::string Hung = Utf8ToAnsi("页面长时间无响应，已结束其渲染进程并重新载入页面。");
    std::string GaveUp = Utf8ToAnsi("页面5分钟内多次异常，不再自动重新载入；请点击“暂停”后重新“开始”。");
    std::string NotEnded = Utf8ToAnsi("页面长时间无响应，且无法结束其渲染进程；请关闭本程序后重新打开。");
};

const TRecoveryTexts& Texts()
{
    static const TRecoveryTexts texts;
    return texts;
}

// The parent of a process, from /proc; 0 when it cannot be read.
qint64 ParentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

} // namespace

bool IsDescendantProcess(qint64 pid)
{
    const qint64 self = ::getpid();
    if (pid <= 1 || pid == self)
        return false;
    // Up the chain of parents to ours, or to its top. A chain read while
    // processes end and their ids are taken again could in theory come back
    // on itself: a process seen twice ends the walk.
    QSet<qint64> seen;
    for (qint64 up = ParentOf(pid); up > 1 && !seen.contains(up); up = ParentOf(up)) {
        if (up == self)
            return true;
        seen.insert(up);
    }
    return false;
}

TEndResult EndDescendantProcess(qint64 pid)
{
    // Held first: whatever the check below finds, the signal can only reach
    // the process that had this id when it was taken.
    const int pidfd = pid > 0 ? ::pidfd_open(static_cast<pid_t>(pid), 0) : -1;
    if (pidfd < 0)
        return {false, QStringLiteral("process %1 cannot be held: %2").arg(pid).arg(qt_error_string(errno))};
    const auto closePidfd = qScopeGuard([pidfd] { ::close(pidfd); });
    if (!IsDescendantProcess(pid))
        return {false, QStringLiteral("process %1 is not a descendant of this program").arg(pid)};
    // A process that has ended meanwhile has nothing left to end.
    if (::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) != 0 && errno != ESRCH)
        return {false, QStringLiteral("process %1 cannot be signalled: %2").arg(pid).arg(qt_error_string(errno))};
    return {true, {}};
}

bool TRecoveryBudget::Take(Clock::time_point now)
{
    if (exhausted_)
        return false;
    while (!taken_.empty() && now - taken_.front() >= window_)
        taken_.pop_front();
    if (static_cast<int>(taken_.size()) >= limit_) {
        exhausted_ = true;
        return false;
    }
    taken_.push_back(now);
    return true;
}

void TRecoveryBudget::Reset()
{
    taken_.clear();
    exhausted_ = false;
}

TRendererRecovery::TRendererRecovery(QObject* parent) : QObject(parent)
{
    probeDelay_.setSingleShot(true);
    probeDeadline_.setSingleShot(true);
    connect(&probeDelay_, &QTimer::timeout, this, &TRendererRecovery::SendProbe);
    connect(&probeDeadline_, &QTimer::timeout, this, &TRendererRecovery::ProbeExpired);
}

void TRendererRecovery::Watch(LiveWebPage* page)
{
    for (auto& connection : connections_)
        disconnect(connection);
    probeDelay_.stop();
    probeDeadline_.stop();
    probing_ = false;
    ending_ = false;
    unendedRenderer_.reset();
    unansweredSince_.invalidate();
    page_ = page;
    if (!page)
        return;
    connections_[0] = connect(page, &QWebEnginePage::renderProcessTerminated, this, &TRendererRecovery::RendererEnded);
    connections_[1] = connect(page, &LiveWebPage::CallTimedOut, this, &TRendererRecovery::DeadlineMissed);
    connections_[2] = connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        ++moves_;
        if (!url.isEmpty())
            address_ = url;
    });
    // A probe can be lost when its document is replaced: a page that moved
    // on while the probe was out is asked again.
    connections_[3] = connect(page, &QWebEnginePage::loadStarted, this, [this] { ++moves_; });
}

void TRendererRecovery::Sent(const QUrl& url)
{
    address_ = url;
    ++sends_;
}

void TRendererRecovery::Reset()
{
    Budget.Reset();
}

QUrl TRendererRecovery::Address() const
{
    if (!address_.isEmpty())
        return address_;
    return page_ ? page_->url() : QUrl();
}

void TRendererRecovery::Write(const std::string& line)
{
    if (MainFrm)
        MainFrm->Guard([&] { MainFrm->AddMessageLine(line); });
}

void TRendererRecovery::DeadlineMissed()
{
    if (probing_ || ending_)
        return;
    probing_ = true;
    probeDelay_.start(ProbeDelayMs);
}

void TRendererRecovery::SendProbe()
{
    if (!page_) {
        probing_ = false;
        return;
    }
    // Any answer at all, even that the document went away, comes from a
    // renderer that still works.
    const unsigned serial = ++probeSerial_;
    movesAtProbe_ = moves_;
    QPointer<TRendererRecovery> self(this);
    page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant&) {
        if (!self || serial != self->probeSerial_ || !self->probing_)
            return;
        self->probing_ = false;
        self->probeDeadline_.stop();
        self->unendedRenderer_.reset();
        self->unansweredSince_.invalidate();
    });
    probeDeadline_.start(ProbeTimeoutMs);
}

void TRendererRecovery::ProbeExpired()
{
    if (!probing_)
        return;
    // While a page's dialog is answered (a message box of ours may wait for
    // the user there) the engine waits too: no renderer can answer then.
    if (LiveDomSession::InHook()) {
        probeDeadline_.start(ProbeTimeoutMs);
        return;
    }
    if (moves_ != movesAtProbe_) {
        SendProbe();
        return;
    }
    // A page that sent a request of its own may be held by it until the
    // platform answers: slow, not hung, for as long as a page may take to
    // load. That time runs from the first unanswered probe, and a page that
    // keeps asking does not get more of it.
    if (!unansweredSince_.isValid())
        unansweredSince_.start();
    if (page_ && page_->SentOwnRequestWithin(page_->LoadBound()) &&
        !unansweredSince_.hasExpired(page_->LoadBound())) {
        probeDeadline_.start(ProbeTimeoutMs);
        return;
    }
    probing_ = false;
    ++probeSerial_;
    EndHungRenderer();
}

void TRendererRecovery::EndHungRenderer()
{
    if (!page_)
        return;
    const qint64 pid = page_->renderProcessPid();
    // Its end is reported like any other; the reload follows from there.
    ending_ = true;
    const TEndResult result = EndProcess(pid);
    if (result.Ended)
        return;
    ending_ = false;
    qWarning("a page does not answer, and its renderer could not be ended: %s", qUtf8Printable(result.Why));
    // The run cannot go on past this page: said once for this renderer,
    // however often its later probes go unanswered.
    if (pid != unendedRenderer_) {
        unendedRenderer_ = pid;
        Write(Texts().NotEnded);
    }
}

void TRendererRecovery::RendererEnded()
{
    const bool hung = ending_;
    ending_ = false;
    probing_ = false;
    unendedRenderer_.reset();
    unansweredSince_.invalidate();
    probeDelay_.stop();
    probeDeadline_.stop();
    ++probeSerial_;
    // A page that never showed an address has nothing to load again.
    const QUrl address = Address();
    if (!page_ || address.isEmpty())
        return;
    const bool wasExhausted = Budget.Exhausted();
    if (!Budget.Take(TRecoveryBudget::Clock::now())) {
        if (!wasExhausted)
            Write(Texts().GaveUp);
        return;
    }
    ++recoveries_;
    Write(hung ? Texts().Hung : Texts().Ended);
    // The engine is still inside its report of the death: load from the
    // event loop. A navigation sent meanwhile brings a renderer of its own.
    const unsigned sends = sends_;
    QPointer<TRendererRecovery> self(this);
    QTimer::singleShot(0, this, [self, address, sends] {
        if (self && self->page_ && self->sends_ == sends)
            self->page_->load(address);
    });
}
