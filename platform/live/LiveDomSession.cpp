/*
 * Carries each question to the page and back. RoundTrip adds queued releases and the document
 * token, wraps the JSON as a string literal behind kLiveDomCallHead, and hands the script to Run,
 * which waits in a nested event loop and turns every outcome into a string or an exception. A
 * reply under a new helper token starts a new generation (serial_), which strands every older
 * PageRef and drops both snapshots. Intern keeps one PageRef per generation and number, so the
 * page hears of each release once. epoch_ moves on every Run and on the next return to the event
 * loop, and a snapshot is used only while its epoch matches.
 */
#include "LiveDomSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Cp936.h"
#include "LiveDomObjects.h"
#include "LiveDomScript.h"
#include "PageCallGuard.h"

namespace {

// Page dialog hooks, over all pages.
int g_hookDepth = 0;
// The sum of time spent in finished outermost hooks. Nested hooks add nothing of their own,
// because only the change of depth between zero and one touches these two values.
qint64 g_hookNs = 0;
qint64 g_hookEnteredNs = 0;

qint64 NowNs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.nsecsElapsed();
}

qint64 HookNs()
{
    // Hook time so far, including the hook still running. Example: 3 ms of finished hooks and one
    // entered 2 ms ago give 5 ms.
    return g_hookNs + (g_hookDepth > 0 ? NowNs() - g_hookEnteredNs : 0);
}

std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The question as a JSON string literal: the page gets it as data.
QString JsonStringLiteral(const QJsonObject& question)
{
    const QString text = QString::fromUtf8(QJsonDocument(question).toJson(QJsonDocument::Compact));
    // Serializing the text a second time inside a one-element array makes Qt escape its quotes and
    // backslashes, and mid drops the brackets. Example: {"o":"count"} becomes
    // ["{\"o\":\"count\"}"], leaving the literal "{\"o\":\"count\"}".
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

uint64_t Key(uint32_t serial, int64_t id)
{
    // The serial is shifted above bit 42 and the id fills the low bits, so for ids below 2^42 the
    // two never overlap. Example: serial 1 and id 7 give 2^42 + 7.
    return (static_cast<uint64_t>(serial) << 42) ^ static_cast<uint64_t>(id);
}

// The call never reached the page: its renderer, or its object's document,
// was gone before it was sent (or the helper turned it away unanswered).
[[noreturn]] void ThrowNotReached()
{
    throw PageNotReachedError();
}

} // namespace

// One round trip waiting for its answer. Lives on the heap, shared with the
// engine's callback: an answer that comes after the call gave up finds only
// this object.
struct LiveDomSession::PendingCall {
    // Finish moves out of Waiting only once, so the first outcome wins: an answer that arrives
    // after TimedOut or Ended changes nothing.
    enum State { Waiting, Answered, Lost, Ended, TimedOut } state = Waiting;
    int endCode = 0;
    QString answer;
    // Set only while Run sits in exec. The answer callback may fire before the loop exists, and
    // then only state records it.
    QEventLoop* loop = nullptr;

    void Finish(State s)
    {
        if (state != Waiting)
            return;
        state = s;
        if (loop)
            loop->quit();
    }
};

PageRef::~PageRef()
{
    // The session is held weakly, so a reference that outlives its session does nothing when
    // destroyed.
    if (auto session = session_.lock())
        session->Released(serial_, id_);
}

std::optional<size_t> LiveContext::IdIndex(const QString& id) const
{
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        return std::nullopt;
    // Positions follow insertion order, which is the order TakeSnapshot sends. A position
    // therefore indexes the helper's per-question arrays in the answer.
    return static_cast<size_t>(it - ids.begin());
}

std::optional<size_t> LiveContext::TagIndex(const QString& tag) const
{
    auto it = std::find(tags.begin(), tags.end(), tag);
    if (it == tags.end())
        return std::nullopt;
    return static_cast<size_t>(it - tags.begin());
}

std::optional<size_t> LiveContext::AttrIndex(const QString& tag, const QString& name) const
{
    auto t = TagIndex(tag);
    if (!t)
        return std::nullopt;
    for (size_t i = 0; i < attrs.size(); ++i) {
        if (attrs[i].first == *t && attrs[i].second == name)
            return i;
    }
    return std::nullopt;
}

size_t LiveContext::AddTag(const QString& tag)
{
    if (auto t = TagIndex(tag))
        return *t;
    // Tags are only appended and never reordered, so positions already stored in attrs stay valid.
    tags.push_back(tag);
    return tags.size() - 1;
}

void LiveContext::AddAttr(const QString& tag, const QString& name)
{
    if (AttrIndex(tag, name))
        return;
    attrs.emplace_back(AddTag(tag), name);
}

const LiveDocInfo* LiveSnapshot::Find(const PageRefPtr& doc) const
{
    // A reference of an older generation never matches, even when its number equals one here,
    // because the helper numbers from 1 again in each document.
    if (!doc || doc->Serial() != serial)
        return nullptr;
    auto it = docs.find(doc->Id());
    return it == docs.end() ? nullptr : &it->second;
}

std::shared_ptr<LiveDomSession> LiveDomSession::Create(QWebEnginePage* page)
{
    auto session = std::make_shared<LiveDomSession>(page);
    std::weak_ptr<LiveDomSession> weak = session;
    // Every handler holds the session weakly, so the page's connections do not keep it alive. With
    // the page as context object, the connections end with the page.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [weak] {
        if (auto s = weak.lock())
            s->RendererGone();
    });
    QObject::connect(page, &QWebEnginePage::renderProcessPidChanged, page, [weak](qint64 pid) {
        if (auto s = weak.lock(); s && pid != 0)
            s->RendererBack();
    });
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [weak] {
        if (auto s = weak.lock())
            s->RendererBack();
    });
    // A load that was under way when the renderer died finishes in a new one
    // without a new loadStarted, and the engine may not report the new pid.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [weak, page] {
        if (auto s = weak.lock(); s && page->renderProcessPid() != 0)
            s->RendererBack();
    });
    QObject::connect(page, &QObject::destroyed, [weak] {
        if (auto s = weak.lock())
            s->PageGone();
    });
    return session;
}

LiveDomSession::~LiveDomSession()
{
    EndWaits(RPC_E_DISCONNECTED);
}

void LiveDomSession::EnterHook()
{
    // Only the outermost entry starts the clock and only the matching outermost leave stops it, so
    // nested hooks are not counted twice.
    if (g_hookDepth++ == 0)
        g_hookEnteredNs = NowNs();
}

void LiveDomSession::LeaveHook()
{
    if (--g_hookDepth == 0)
        g_hookNs += NowNs() - g_hookEnteredNs;
}

bool LiveDomSession::InHook()
{
    return g_hookDepth > 0;
}

void LiveDomSession::PageGone()
{
    page_ = nullptr;
    EndWaits(RPC_E_DISCONNECTED);
}

void LiveDomSession::RendererGone()
{
    // Snapshots are dropped because their objects lived in the dead renderer. rendererGone_ makes
    // Run refuse to send until RendererBack clears it.
    rendererGone_ = true;
    snap_.reset();
    previous_.reset();
    EndWaits(RPC_E_DISCONNECTED);
}

void LiveDomSession::EndWaits(int code)
{
    // Finishing a call may run code that starts or ends other waits.
    auto waits = waits_;
    for (auto& weak : waits) {
        if (auto call = weak.lock()) {
            call->endCode = code;
            call->Finish(PendingCall::Ended);
        }
    }
}

void LiveDomSession::Released(uint32_t serial, int64_t id)
{
    interned_.erase(Key(serial, id));
    // Only numbers of the current generation are queued, and only once a token is known. The
    // helper releases only when rk equals its own token, so older numbers would be ignored.
    if (serial == serial_ && !token_.isEmpty())
        pendingRelease_.insert(id);
}

PageRefPtr LiveDomSession::Intern(int64_t id)
{
    // operator[] creates an empty slot when the key is missing, and a slot whose reference has
    // expired is filled with a new one.
    auto& slot = interned_[Key(serial_, id)];
    if (auto existing = slot.lock())
        return existing;
    auto ref = std::make_shared<PageRef>(weak_from_this(), serial_, token_, id);
    slot = ref;
    // Let go meanwhile but not yet released in the page: hold it again.
    pendingRelease_.erase(id);
    return ref;
}

size_t LiveDomSession::LocalReferences() const
{
    return static_cast<size_t>(std::count_if(interned_.begin(), interned_.end(),
                                             [](const auto& entry) { return !entry.second.expired(); }));
}

int LiveDomSession::PageReferences()
{
    // Held so that the nested loop inside RoundTrip cannot destroy the session under this call.
    auto self = shared_from_this();
    QJsonObject question{{"o", "count"}};
    return RoundTrip(question, nullptr, callTimeoutMs).toInt();
}

void LiveDomSession::ArmLoopInvalidation()
{
    // Posts at most one invalidation per epoch: armedEpoch_ records the epoch already armed.
    if (!page_ || armedEpoch_ == epoch_)
        return;
    armedEpoch_ = epoch_;
    std::weak_ptr<LiveDomSession> weak = weak_from_this();
    const uint64_t epoch = epoch_;
    QMetaObject::invokeMethod(
        page_.data(),
        [weak, epoch] {
            // Stale from now on; its references stay held until the next
            // snapshot replaces it, so the page keeps its numbers for them.
            auto s = weak.lock();
            // Bumps only if nothing has moved the epoch since arming, since a round trip in the
            // meantime already made the snapshot stale. Example: armed at 8 with no further call,
            // the loop returns and the epoch becomes 9, so a snapshot stamped 8 is no longer
            // valid.
            if (s && s->epoch_ == epoch)
                ++s->epoch_;
        },
        Qt::QueuedConnection);
}

QString LiveDomSession::Run(const QString& script, int timeoutMs)
{
    if (InHook())
        throw OleSysError(RPC_E_CANTCALLOUT_ININPUTSYNCCALL,
                          "An outgoing call cannot be made since the application is dispatching an "
                          "input-synchronous call.");
    if (!page_ || rendererGone_)
        ThrowNotReached();

    // The page (and with it its hold on this session) may go away while the
    // event loop runs.
    auto self = shared_from_this();
    ++trips_;
    // Cached answers stop counting as soon as the call goes out, since page scripts may run while
    // the loop spins.
    ++epoch_;
    auto call = std::make_shared<PendingCall>();
    waits_.push_back(call);
    PageCallGuard guard;
    page_->runJavaScript(script, kLiveDomWorldId, [call](const QVariant& answer) {
        if (answer.typeId() == QMetaType::QString) {
            call->answer = answer.toString();
            call->Finish(PendingCall::Answered);
        } else {
            call->Finish(PendingCall::Lost);
        }
    });

    // The callback may already have run inside runJavaScript, and then no loop is needed.
    if (call->state == PendingCall::Waiting) {
        const qint64 budgetNs = static_cast<qint64>(timeoutMs) * 1000000;
        const qint64 startNs = NowNs();
        const qint64 hookAtStart = HookNs();
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // The deadline excludes hook time. While a hook runs, the timer re-checks every 20 ms;
        // otherwise it re-arms for whatever time is left. Example: a 5000 ms budget with 6000 ms
        // elapsed, 1500 ms of it in hooks, leaves 500 ms, so the timer restarts at 501 ms.
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (InHook()) {
                deadline.start(20);
                return;
            }
            const qint64 leftNs = budgetNs - ((NowNs() - startNs) - (HookNs() - hookAtStart));
            if (leftNs <= 0)
                call->Finish(PendingCall::TimedOut);
            else
                deadline.start(static_cast<int>(leftNs / 1000000) + 1);
        });
        deadline.start(std::max(timeoutMs, 0));
        call->loop = &loop;
        if (call->state == PendingCall::Waiting)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        call->loop = nullptr;
    }

    waits_.erase(std::remove_if(waits_.begin(), waits_.end(),
                                [&](const std::weak_ptr<PendingCall>& w) {
                                    auto p = w.lock();
                                    return !p || p == call;
                                }),
                 waits_.end());
    // A second bump, so anything cached while the loop ran is stale too.
    ++epoch_;

    switch (call->state) {
    case PendingCall::Answered:
        return call->answer;
    case PendingCall::TimedOut:
        if (page_ && OnTimeout)
            OnTimeout();
        throw OleSysError(RPC_E_TIMEOUT);
    case PendingCall::Ended:
        // The renderer or the page went while the call was out: it may
        // have been carried out.
        throw OleSysError(call->endCode);
    default:
        // No answer at all, which leaves open whether it was carried out.
        throw OleSysError(RPC_E_DISCONNECTED);
    }
}

QJsonValue LiveDomSession::RoundTrip(QJsonObject question, const QString* token, int timeoutMs)
{
    // A null k lets any document's helper answer. A token makes a helper that belongs to another
    // document answer dc.
    question["k"] = token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null);
    // Queued releases ride along with rk naming their helper. The queue is emptied as soon as they
    // are put into the question.
    if (!pendingRelease_.empty() && !token_.isEmpty()) {
        QJsonArray ids;
        for (int64_t id : pendingRelease_)
            ids.append(static_cast<qint64>(id));
        question["rk"] = token_;
        question["r"] = ids;
        pendingRelease_.clear();
    }
    const QString script =
        QString::fromLatin1(kLiveDomCallHead) + JsonStringLiteral(question) + QString::fromLatin1(kLiveDomCallTail);

    QJsonObject reply;
    // The helper is installed at most once per question. A first m for a question without a token
    // installs the helper and repeats the question; a second m, or any m for a question with a
    // token, throws PageNotReachedError.
    for (int attempt = 0;; ++attempt) {
        reply = QJsonDocument::fromJson(Run(script, timeoutMs).toUtf8()).object();
        const QString failure = reply.value("x").toString();
        if (failure != "m")
            break;
        // A document without the helper is a new one: objects of the old one
        // are gone; a question that names none installs it and asks again.
        if (token || attempt > 0)
            ThrowNotReached();
        Run(QString::fromLatin1(kLiveDomHelper), timeoutMs);
    }
    ArmLoopInvalidation();

    const QString failure = reply.value("x").toString();
    if (failure == "dc")
        ThrowNotReached();
    if (failure == "ex") {
        const QString text = reply.value("m").toString();
        throw OleSysError(DISP_E_EXCEPTION, WideToAnsi(ToU16(text)));
    }
    const QString replyToken = reply.value("k").toString();
    if (replyToken.isEmpty())
        throw OleSysError(RPC_E_DISCONNECTED);  // an answer that says nothing
    // A new token means a new helper instance. Raising serial_ makes every PageRef of the old
    // instance fail the serial checks in Ask and Snap, and its queued releases are dropped along
    // with the snapshots.
    if (replyToken != token_) {
        token_ = replyToken;
        ++serial_;
        pendingRelease_.clear();
        snap_.reset();
        previous_.reset();
    }
    return reply.value("v");
}

QJsonValue LiveDomSession::Ask(const PageRefPtr& target, QJsonObject question, bool mutates)
{
    // A mutating call empties the context, so the next snapshot starts with no ids, tags or
    // attributes.
    if (mutates)
        context_ = LiveContext();
    if (target->Serial() != serial_)
        ThrowNotReached();
    return RoundTrip(std::move(question), &target->Token(), callTimeoutMs);
}

std::vector<LiveElemEntry> LiveDomSession::Entries(const QJsonValue& list)
{
    std::vector<LiveElemEntry> entries;
    const QJsonArray items = list.toArray();
    entries.reserve(static_cast<size_t>(items.size()));
    for (const QJsonValue& item : items) {
        const qint64 code = item.toInteger();
        // Each number is the registry number times 4 plus the kind. Example: 22 becomes reference
        // 5 with kind 2 (Table).
        entries.push_back({Intern(code / 4), static_cast<LiveKind>(code % 4)});
    }
    return entries;
}

Variant LiveDomSession::ToVariant(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return Variant::FromString(ToU16(value.toString()));
    case QJsonValue::Bool:
        return Variant::FromBool(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers within int32 become Int and all others become Double. Example: 3.0 gives
        // Int 3, while 3e10 and -0.5 give Double.
        if (std::floor(d) == d && d >= std::numeric_limits<int32_t>::min() &&
            d <= std::numeric_limits<int32_t>::max())
            return Variant::FromInt(static_cast<int32_t>(d));
        return Variant::FromDouble(d);
    }
    case QJsonValue::Object: {
        // A number JSON cannot carry: NaN, Infinity, -Infinity.
        const QString n = value.toObject().value("n").toString();
        if (n == "Infinity")
            return Variant::FromDouble(std::numeric_limits<double>::infinity());
        if (n == "-Infinity")
            return Variant::FromDouble(-std::numeric_limits<double>::infinity());
        // The only other text the helper sends here is NaN.
        return Variant::FromDouble(std::numeric_limits<double>::quiet_NaN());
    }
    default:
        return Variant::Null();
    }
}

bool LiveDomSession::IsTop(const PageRefPtr& doc) const
{
    return doc && doc->Serial() == topSerial_ && doc->Id() == topId_;
}

void LiveDomSession::TakeSnapshot(const QString* token, int timeoutMs)
{
    // The arrays are built in context order, so their positions match the per-question arrays in
    // the answer. Each attribute goes as [tag position, name].
    QJsonArray ids;
    for (const QString& id : context_.ids)
        ids.append(id);
    QJsonArray tags;
    for (const QString& tag : context_.tags)
        tags.append(tag);
    QJsonArray attrs;
    for (const auto& [tag, name] : context_.attrs)
        attrs.append(QJsonArray{static_cast<qint64>(tag), name});
    QJsonObject question{{"o", "snap"},
                         {"c", QJsonObject{{"i", ids}, {"t", tags}, {"a", attrs}}},
                         {"u", LoadUnderWay && LoadUnderWay()}};
    const QJsonArray docs = RoundTrip(question, token, timeoutMs).toArray();

    auto snap = std::make_unique<LiveSnapshot>();
    snap->serial = serial_;
    snap->context = context_;
    snap->attrs.resize(context_.attrs.size());
    for (const QJsonValue& docValue : docs) {
        const QJsonObject d = docValue.toObject();
        LiveDocInfo info;
        info.ref = Intern(d.value("n").toInteger());
        info.readyState = ToU16(d.value("r").toString());
        info.html = d.value("h").toInt() != 0;
        for (const QJsonValue& f : d.value("f").toArray()) {
            const QJsonArray pair = f.toArray();
            // Helper numbers start at 1, so 0 marks a frame whose document cannot be reached.
            const qint64 docId = pair.at(1).toInteger();
            info.frames.push_back({Intern(pair.at(0).toInteger()), docId ? Intern(docId) : nullptr});
        }
        for (const QJsonValue& hit : d.value("i").toArray()) {
            const qint64 code = hit.toInteger();
            // 0 likewise marks an id with no element in this document. The slot is still kept, so
            // positions keep matching the context ids.
            if (code)
                info.byId.push_back(LiveElemEntry{Intern(code / 4), static_cast<LiveKind>(code % 4)});
            else
                info.byId.push_back(std::nullopt);
        }
        for (const QJsonValue& list : d.value("t").toArray())
            info.tags.push_back(Entries(list));
        const QJsonArray values = d.value("a").toArray();
        for (size_t a = 0; a < context_.attrs.size() && a < static_cast<size_t>(values.size()); ++a) {
            const auto& elems = info.tags.at(context_.attrs[a].first);
            const QJsonArray row = values.at(static_cast<qsizetype>(a)).toArray();
            // Bounded by both sizes, so a short or missing array in the answer leaves entries out
            // rather than reading past its end.
            for (size_t i = 0; i < elems.size() && i < static_cast<size_t>(row.size()); ++i)
                snap->attrs[a][elems[i].ref->Id()] = ToVariant(row.at(static_cast<qsizetype>(i)));
        }
        // The helper visits the top document first, so the first entry is the top.
        if (snap->docs.empty()) {
            snap->top = info.ref->Id();
            topId_ = snap->top;
            topSerial_ = serial_;
        }
        snap->docs.emplace(info.ref->Id(), std::move(info));
    }
    snap->epoch = epoch_;
    // The one before stays held a while longer: a search that alternates
    // with Document() finds its elements under the numbers they had.
    previous_ = std::move(snap_);
    snap_ = std::move(snap);
}

std::shared_ptr<IDispatch> LiveDomSession::Document()
{
    // No page, an empty URL or a dead renderer means there is no document, without asking the
    // page.
    if (!page_ || page_->url().isEmpty() || rendererGone_)
        return nullptr;
    auto self = shared_from_this();
    context_ = LiveContext();
    try {
        TakeSnapshot(nullptr, documentTimeoutMs);
    } catch (const OleSysError& e) {
        // Only a timeout or a disconnect reads as no document; other OleSysError codes are
        // rethrown.
        if (e.Code() == RPC_E_TIMEOUT || e.Code() == RPC_E_DISCONNECTED)
            return nullptr;
        throw;
    }
    const LiveDocInfo& top = snap_->docs.at(snap_->top);
    return MakeLiveDocument(shared_from_this(), top.ref, top.html);
}

const LiveSnapshot& LiveDomSession::Snap(const PageRefPtr& doc, const LiveNeed& need)
{
    if (doc->Serial() != serial_)
        ThrowNotReached();
    auto serves = [&](const LiveSnapshot& s) {
        if (!s.Find(doc))
            return false;
        switch (need.kind) {
        case LiveNeed::Id: return s.context.IdIndex(need.text).has_value();
        case LiveNeed::Tag: return s.context.TagIndex(need.text).has_value();
        default: return true;
        }
    };
    // A valid snapshot that lists doc and already answers need is reused without a round trip.
    if (SnapValid() && serves(*snap_))
        return *snap_;
    // A question about the top document begins a new search; questions about
    // frame documents belong to the search under way.
    if (IsTop(doc))
        context_ = LiveContext();
    // Ids and tags accumulate across the questions of one search, so a single snapshot answers all
    // of them.
    if (need.kind == LiveNeed::Id && !context_.IdIndex(need.text))
        context_.ids.push_back(need.text);
    if (need.kind == LiveNeed::Tag) {
        context_.AddTag(need.text);
        // The attributes read from this tag's elements before are read with
        // it: a search reads one right after listing the elements.
        auto hint = attrHints_.find(need.text);
        if (hint != attrHints_.end()) {
            for (const QString& name : hint->second)
                context_.AddAttr(need.text, name);
        }
    }
    // Sent with doc's token: if its document has been replaced, the helper answers dc and this
    // throws PageNotReachedError.
    TakeSnapshot(&doc->Token(), callTimeoutMs);
    // The new snapshot may still not list doc when doc is no longer reachable through the frames.
    if (!snap_->Find(doc))
        ThrowNotReached();
    return *snap_;
}

Variant LiveDomSession::TagAttr(const LiveElemEntry& elem, const QString& tag, const QString& name)
{
    auto lookup = [&]() -> const Variant* {
        if (!SnapValid() || elem.ref->Serial() != snap_->serial)
            return nullptr;
        auto a = snap_->context.AttrIndex(tag, name);
        if (!a)
            return nullptr;
        auto it = snap_->attrs[*a].find(elem.ref->Id());
        return it == snap_->attrs[*a].end() ? nullptr : &it->second;
    };
    if (const Variant* value = lookup())
        return *value;
    if (elem.ref->Serial() == serial_) {
        // Recorded as a hint as well, so later snapshots for this tag fetch the attribute together
        // with its element list.
        context_.AddAttr(tag, name);
        attrHints_[tag].insert(name);
        TakeSnapshot(&elem.ref->Token(), callTimeoutMs);
        if (const Variant* value = lookup())
            return *value;
    }
    // No longer among the elements of its tag: ask about it alone.
    return ToVariant(Ask(elem.ref, QJsonObject{{"o", "get"}, {"e", static_cast<qint64>(elem.ref->Id())}, {"n", name}}));
}
