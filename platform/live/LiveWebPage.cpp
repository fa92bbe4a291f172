/*
 * Connects a QWebEnginePage to a document session (session_) and a load tracker (load_). Init
 * creates the session and passes it the timeout signal and the load query. It also installs an
 * interceptor that timestamps script requests and reports subframe navigations. It injects a
 * script so that each new frame document writes a per-page random mark to the console, and a
 * console message equal to that mark tells load_ a frame arrived. The engine's loadStarted and
 * loadFinished signals drive load_, and an overdue load is stopped. The dialog and window hooks
 * call the user's callbacks and swallow any exception they throw.
 */
#include "LiveWebPage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <chrono>

#include "LiveDomScript.h"
#include "LiveDomSession.h"

namespace {

// The engine asks a beforeunload question as a confirmation with this text.
bool IsBeforeUnloadQuestion(const QString& text)
{
    // Translated once, on the first call, and compared by exact equality, so any other wording is
    // handled as an ordinary confirm.
    static const QString question = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    return text == question;
}

qint64 SteadyNs()
{
    // Steady clock, so wall-clock changes never move it; the value only serves for differences and
    // is nonzero in practice, which leaves 0 free to mean "never".
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes the requests that a page's own script sends, and tells of a frame's
// navigation before its request goes out.
class RequestWatch : public QWebEngineUrlRequestInterceptor {
public:
    // sentNs is a reference to the page's atomic field, not a copy; every write lands there.
    RequestWatch(std::atomic<qint64>& sentNs, std::function<void()> frameNavigates, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), sentNs_(sentNs), frameNavigates_(std::move(frameNavigates))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        switch (info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeXhr:
            // Stores the time of a script-issued request; SentOwnRequestWithin measures from it.
            sentNs_ = SteadyNs();
            break;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            // Called on the thread of the page's object: the page's load
            // state can be changed here.
            frameNavigates_();
            break;
        // Main-frame loads are covered by loadStarted; other resource types leave both the
        // timestamp and the load state untouched.
        default:
            break;
        }
    }

private:
    std::atomic<qint64>& sentNs_;
    std::function<void()> frameNavigates_;
};

// The console text by which a new frame document tells of its arrival: a
// mark of this page's own that no page can guess.
QString NewArrivalMark()
{
    // A fresh UUID per page, matched exactly in javaScriptConsoleMessage.
    return QStringLiteral("velmora-frame-document:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Makes every new frame document of the page write `mark` to the console.
void WatchFrameArrivals(QWebEnginePage& page, const QString& mark)
{
    // JSON-encodes the mark as a one-element array, and the next lines strip the brackets to leave
    // a quoted, escaped literal: ["abc"] becomes "abc", appended in parentheses after
    // kFrameArrivalScript.
    const QByteArray literal = QJsonDocument(QJsonArray{mark}).toJson(QJsonDocument::Compact);
    QWebEngineScript script;
    script.setName(QStringLiteral("velmora-frame-arrival"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Frames are included, so every frame's new document reports, not only the main one.
    script.setRunsOnSubFrames(true);
    // Runs in kLiveDomWorldId rather than the page's main world.
    script.setWorldId(kLiveDomWorldId);
    script.setSourceCode(QString::fromLatin1(kFrameArrivalScript) + QLatin1Char('(') +
                         QString::fromUtf8(literal.mid(1, literal.size() - 2)) + QLatin1Char(')'));
    page.scripts().insert(script);
}

} // namespace

LiveWebPage::LiveWebPage(QObject* parent) : QWebEnginePage(parent)
{
    Init();
}

LiveWebPage::LiveWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    Init();
}

LiveWebPage::~LiveWebPage()
{
    // Tells the shared session the page is going before the page's members are destroyed.
    session_->PageGone();
}

void LiveWebPage::Init()
{
    // Lets page script open windows, which then reach createWindow.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    session_ = LiveDomSession::Create(this);
    session_->OnTimeout = [this] { emit CallTimedOut(); };
    session_->LoadUnderWay = [this] { return load_.UnderWay(); };
    load_.OnOverdue = [this] { triggerAction(QWebEnginePage::Stop); };
    // Parented to the page, which owns and deletes it.
    setUrlRequestInterceptor(new RequestWatch(ownRequestNs_, [this] { load_.FrameStarted(); }, this));
    arrivalMark_ = NewArrivalMark();
    WatchFrameArrivals(*this, arrivalMark_);
    // Navigate may already have called Started for the same load.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { load_.Started(); });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        load_.Ended();
        // A new document has loaded: whatever the one before asked holds
        // nothing.
        if (ok)
            ownRequestNs_ = 0;
    });
}

void LiveWebPage::Navigate(const QUrl& url)
{
    // Marks the load before load() so that a Loading() or Document() query in between already sees
    // it under way.
    load_.Started();
    load(url);
}

std::shared_ptr<IDispatch> LiveWebPage::Document()
{
    return load_.Shown(session_->Document());
}

int LiveWebPage::LoadBound() const
{
    return load_.BoundMs();
}

void LiveWebPage::SetLoadBound(int ms)
{
    load_.SetBoundMs(ms);
}

bool LiveWebPage::Loading() const
{
    return load_.UnderWay();
}

bool LiveWebPage::SentOwnRequestWithin(int ms) const
{
    // Read once, so the zero check and the subtraction use the same value. The cast comes before
    // the multiplication so large ms cannot overflow int: ms = 500 gives 500,000,000 ns, which a
    // request sent 0.3 s ago passes.
    const qint64 sent = ownRequestNs_;
    return sent != 0 && SteadyNs() - sent <= static_cast<qint64>(ms) * 1000000;
}

int LiveWebPage::CallTimeout() const
{
    return session_->callTimeoutMs;
}

void LiveWebPage::SetCallTimeout(int ms)
{
    session_->callTimeoutMs = ms;
}

int LiveWebPage::DocumentTimeout() const
{
    return session_->documentTimeoutMs;
}

void LiveWebPage::SetDocumentTimeout(int ms)
{
    session_->documentTimeoutMs = ms;
}

uint64_t LiveWebPage::RoundTrips() const
{
    return session_->RoundTrips();
}

size_t LiveWebPage::LocalReferences() const
{
    return session_->LocalReferences();
}

int LiveWebPage::PageReferences()
{
    return session_->PageReferences();
}

// The hooks run inside the engine's own call: exceptions must not cross it.

void LiveWebPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    LiveHookScope hook;
    try {
        if (OnAlert)
            OnAlert(msg);
    } catch (...) {
    }
}

bool LiveWebPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    LiveHookScope hook;
    try {
        if (IsBeforeUnloadQuestion(msg))
            return OnBeforeUnload ? OnBeforeUnload() : true;
        if (OnConfirm)
            OnConfirm(msg);
    } catch (...) {
    }
    // Reached with an unset OnConfirm, after the hook ran, and after a thrown exception: the
    // question counts as OK.
    return true;
}

bool LiveWebPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    LiveHookScope hook;
    try {
        if (OnPrompt && result)
            return OnPrompt(msg, defaultValue, *result);
    } catch (...) {
    }
    // False cancels the prompt; this is also the answer when result is null, the hook is unset, or
    // the hook threw.
    return false;
}

void LiveWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&)
{
    // Every other console message is ignored.
    if (message == arrivalMark_)
        load_.FrameArrived();
}

QWebEnginePage* LiveWebPage::createWindow(WebWindowType type)
{
    LiveHookScope hook;
    try {
        if (OnCreateWindow)
            return OnCreateWindow(type);
    } catch (...) {
    }
    // Null refuses the new window.
    return nullptr;
}
