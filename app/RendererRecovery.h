#pragma once
// Keeps one browser's page going when the process that renders it fails.
//
// The engine renders pages in processes of their own. Over hours of running
// one may die (out of memory, a crash, a kill) or hang in a page's script.
// Left alone, the browser then has no document for good and an unattended
// run waits for ever while it looks busy. So:
//
// - The renderer died: the page is loaded again from its current address,
//   the last address the browser was sent to or the page it showed last.
// - A document-model call got no answer within its deadline: a cheap probe
//   follows a few seconds later, without blocking the window. When that goes
//   unanswered too, the renderer hangs: it is ended (only a process that
//   descends from this one is ever ended) and the page loaded again. A page
//   that answers the probe was only slow and is left alone. One whose script
//   sent a request of its own shortly before (a request made inside a click
//   holds the page until a loaded platform answers it) is given time once
//   per hang: from its first unanswered probe for as long as a page may take
//   to load, however often it asks meanwhile (a page stuck in a loop while a
//   worker keeps polling asks for ever). A hung renderer that cannot be
//   ended is reported once, and tried again at the next missed deadline.
//
// Each recovery writes one line to the message panel; nothing else of the
// program needs to know. A call in flight still fails as the live document
// model says (disconnected, or its timeout). More than a few recoveries in a
// short time (TRecoveryBudget) stop the reloading, with a line that says so,
// until Start begins again (Reset); a hung renderer is still ended then, so
// that Start's navigation does not wait behind it.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class LiveWebPage;

// What came of ending a process: ended, or why not.
struct TEndResult {
    bool Ended = false;
    QString Why;
};

// Whether `pid` is a descendant of this process, at any depth: the engine
// starts its renderers below a zygote process of its own, one level deeper
// when its sandbox puts them in namespaces of their own.
bool IsDescendantProcess(qint64 pid);

// Ends the process `pid` (SIGKILL) when it is a descendant of this process.
// The process is held by a pidfd from before the check until the signal, so
// that a pid reused meanwhile by another process is never signalled.
TEndResult EndDescendantProcess(qint64 pid);

// How many recoveries one browser may make in a span of time. The one that
// would go over the limit is refused, and so is every later one until Reset.
class TRecoveryBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit TRecoveryBudget(int limit = 3, Clock::duration window = std::chrono::minutes(5))
        : limit_(limit), window_(window)
    {
    }

    // Takes one recovery at `now`; false when it is refused.
    bool Take(Clock::time_point now);
    bool Exhausted() const { return exhausted_; }
    void Reset();

private:
    int limit_;
    Clock::duration window_;
    std::deque<Clock::time_point> taken_;
    bool exhausted_ = false;
};

class TRendererRecovery : public QObject {
    Q_OBJECT
public:
    explicit TRendererRecovery(QObject* parent = nullptr);

    // The page to look after; a new page takes the place of the one before.
    void Watch(LiveWebPage* page);
    // The browser was sent to `url`.
    void Sent(const QUrl& url);
    // A new run: the budget is whole again.
    void Reset();

    // How long after a missed deadline the probe goes out, and how long it
    // may take to answer (milliseconds).
    int ProbeDelayMs = 2000;
    int ProbeTimeoutMs = 3000;
    TRecoveryBudget Budget;
    // Ends the hung renderer, given the process id the engine names for it.
    std::function<TEndResult(qint64 pid)> EndProcess = EndDescendantProcess;

    // Recoveries made so far (reloads started).
    int Recoveries() const { return recoveries_; }
    // A probe is out, or a hung renderer is being ended.
    bool Suspecting() const { return probing_ || ending_; }

private:
    void RendererEnded();
    void DeadlineMissed();
    void SendProbe();
    void ProbeExpired();
    void EndHungRenderer();
    // The address to load again: the last one sent or shown.
    QUrl Address() const;
    // Writes a line (8-bit text) to the main window's message panel.
    void Write(const std::string& line);

    QPointer<LiveWebPage> page_;
    QMetaObject::Connection connections_[4];
    QUrl address_;
    unsigned sends_ = 0;
    QTimer probeDelay_;
    QTimer probeDeadline_;
    unsigned probeSerial_ = 0;
    // Navigations of the page: started, or shown at a new address.
    unsigned moves_ = 0;
    unsigned movesAtProbe_ = 0;
    bool probing_ = false;
    // Since the first probe of this hang went unanswered; invalid while the
    // page answers.
    QElapsedTimer unansweredSince_;
    bool ending_ = false;
    // The hung renderer (its process id) that could not be ended, once the
    // panel said so.
    std::optional<qint64> unendedRenderer_;
    int recoveries_ = 0;
};
