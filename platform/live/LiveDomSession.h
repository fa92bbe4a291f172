#pragma once
// The connection between the live document model and one page: round trips
// to the page-side helper, the wait for their answers, the references the
// program holds to page objects, and the snapshot of the frame tree that
// answers several questions from one round trip.
//
// Every round trip waits in a nested event loop (user input excluded, the
// program's timers held off by PageCallGuard) until the answer comes, the
// deadline passes, the renderer dies or the page goes away. The deadline does
// not run while a page dialog hook runs; a call made from inside such a hook
// fails at once (the engine is blocked until the hook returns).
//
// Cached answers (the snapshot, a collection's batched attributes) are valid
// until the next round trip or the next return to the event loop, whichever
// comes first.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "HtmlDom.h"

class LiveDomSession;

// A page object that the program holds. The page-side helper keeps the
// object while any holder lives; the last holder's release is sent with the
// next round trip.
class PageRef {
public:
    PageRef(std::weak_ptr<LiveDomSession> session, uint32_t serial, QString token, int64_t id)
        : session_(std::move(session)), serial_(serial), token_(std::move(token)), id_(id)
    {
    }
    ~PageRef();
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;

    int64_t Id() const { return id_; }
    // The document generation (helper instance) the object belongs to.
    uint32_t Serial() const { return serial_; }
    const QString& Token() const { return token_; }

private:
    std::weak_ptr<LiveDomSession> session_;
    uint32_t serial_;
    QString token_;
    int64_t id_;
};
using PageRefPtr = std::shared_ptr<PageRef>;

// What kind of element a page object is; only tables offer IHTMLTable and
// only rows IHTMLTableRow.
enum class LiveKind { Element = 1, Table = 2, Row = 3 };

struct LiveElemEntry {
    PageRefPtr ref;
    LiveKind kind = LiveKind::Element;
};

// The questions a snapshot answers besides ready states and frames.
struct LiveContext {
    std::vector<QString> ids;
    std::vector<QString> tags;                         // lower case
    std::vector<std::pair<size_t, QString>> attrs;     // (index into tags, lower-case name)

    std::optional<size_t> IdIndex(const QString& id) const;
    std::optional<size_t> TagIndex(const QString& tag) const;
    std::optional<size_t> AttrIndex(const QString& tag, const QString& name) const;
    size_t AddTag(const QString& tag);
    void AddAttr(const QString& tag, const QString& name);
};

struct LiveFrameInfo {
    PageRefPtr window;
    PageRefPtr doc;  // none when the frame's document cannot be reached
};

struct LiveDocInfo {
    PageRefPtr ref;
    std::u16string readyState;
    bool html = false;
    std::vector<LiveFrameInfo> frames;
    std::vector<std::optional<LiveElemEntry>> byId;   // per context id
    std::vector<std::vector<LiveElemEntry>> tags;     // per context tag
};

struct LiveSnapshot {
    uint64_t epoch = 0;
    uint32_t serial = 0;
    LiveContext context;
    int64_t top = 0;
    std::unordered_map<int64_t, LiveDocInfo> docs;
    // Per context attribute: element id -> value.
    std::vector<std::unordered_map<int64_t, Variant>> attrs;

    const LiveDocInfo* Find(const PageRefPtr& doc) const;
};

// What a snapshot question needs besides ready states and frames.
struct LiveNeed {
    enum Kind { State, Id, Tag } kind = State;
    QString text;
};

class LiveDomSession : public std::enable_shared_from_this<LiveDomSession> {
public:
    // A session for the page; it follows the page's renderer and lifetime.
    static std::shared_ptr<LiveDomSession> Create(QWebEnginePage* page);
    explicit LiveDomSession(QWebEnginePage* page) : page_(page) {}
    ~LiveDomSession();
    LiveDomSession(const LiveDomSession&) = delete;
    LiveDomSession& operator=(const LiveDomSession&) = delete;

    // Settings: how long a call waits for the page's answer, and how long
    // Document() waits before it reports that there is no document.
    int callTimeoutMs = 5000;
    int documentTimeoutMs = 1000;
    // Told each time a round trip (a call or the wait for the document) got
    // no answer within its deadline, just before it gives up.
    std::function<void()> OnTimeout;
    // Whether the browser is loading a page or a frame's document. A frame
    // still on its first empty document reads as loading meanwhile, and as
    // a frame that cannot be reached once nothing is loading.
    std::function<bool()> LoadUnderWay;

    // The page's current document (see LiveWebPage::Document).
    std::shared_ptr<IDispatch> Document();

    // A snapshot in which `doc` appears and `need` is answered; asks the page
    // only when the current one does not serve. A document that is no longer
    // shown throws PageNotReachedError.
    const LiveSnapshot& Snap(const PageRefPtr& doc, const LiveNeed& need);
    // The attribute of an element of a tags() collection, fetched for every
    // element of that tag in the frame tree at once.
    Variant TagAttr(const LiveElemEntry& elem, const QString& tag, const QString& name);

    // One round trip about `target`'s document: op and its arguments in
    // `question`. A gone object or document, or a renderer gone before the
    // call was sent, throws PageNotReachedError: nothing was done. No answer
    // in time (RPC_E_TIMEOUT), a renderer that ends while the call is out
    // (RPC_E_DISCONNECTED) or a page exception throw OleSysError. A mutating
    // call also starts a fresh snapshot context.
    QJsonValue Ask(const PageRefPtr& target, QJsonObject question, bool mutates = false);

    std::vector<LiveElemEntry> Entries(const QJsonValue& list);
    static Variant ToVariant(const QJsonValue& value);

    // Changes on every round trip and on every return to the event loop.
    uint64_t Epoch() const { return epoch_; }

    // Figures for tests and benchmarks.
    uint64_t RoundTrips() const { return trips_; }
    size_t LocalReferences() const;
    int PageReferences();

    // Page dialog hooks of every page: while one runs the engine is blocked,
    // deadlines stand still and calls fail at once.
    static void EnterHook();
    static void LeaveHook();
    static bool InHook();

    // The page went away or its renderer died: every waiting call ends.
    void PageGone();
    void RendererGone();
    void RendererBack() { rendererGone_ = false; }
    // An object the program held is let go (called by PageRef).
    void Released(uint32_t serial, int64_t id);

private:
    struct PendingCall;

    QJsonValue RoundTrip(QJsonObject question, const QString* token, int timeoutMs);
    QString Run(const QString& script, int timeoutMs);
    void TakeSnapshot(const QString* token, int timeoutMs);
    PageRefPtr Intern(int64_t id);
    bool IsTop(const PageRefPtr& doc) const;
    bool SnapValid() const { return snap_ && snap_->epoch == epoch_; }
    void EndWaits(int code);
    void ArmLoopInvalidation();

    QPointer<QWebEnginePage> page_;
    bool rendererGone_ = false;
    uint64_t epoch_ = 1;
    uint64_t armedEpoch_ = 0;
    uint64_t trips_ = 0;

    // The helper instance of the shown document, and its generation.
    QString token_;
    uint32_t serial_ = 0;
    int64_t topId_ = 0;
    uint32_t topSerial_ = 0;

    std::unordered_map<uint64_t, std::weak_ptr<PageRef>> interned_;
    std::unordered_set<int64_t> pendingRelease_;

    LiveContext context_;
    // Per tag: the attributes read from elements of that tag so far.
    std::unordered_map<QString, std::unordered_set<QString>> attrHints_;
    std::unique_ptr<LiveSnapshot> snap_;
    std::unique_ptr<LiveSnapshot> previous_;
    std::vector<std::weak_ptr<PendingCall>> waits_;
};

// Marks a page dialog hook as running for its scope.
class LiveHookScope {
public:
    LiveHookScope() { LiveDomSession::EnterHook(); }
    ~LiveHookScope() { LiveDomSession::LeaveHook(); }
    LiveHookScope(const LiveHookScope&) = delete;
    LiveHookScope& operator=(const LiveHookScope&) = delete;
};

// Result codes of the live model beyond those of DomError.h.
constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = static_cast<HRESULT>(0x8001010D);
