/*
 * Presents a live page through the document-model interfaces: documents, element collections,
 * elements, tables, rows, frames, windows and browsers, each holding the shared LiveDomSession and
 * a page reference. Single values are read with Ask, one JSON question whose "o" field names the
 * operation. Document structure such as frames, ready state, tags and ids comes from Snap, a
 * snapshot of the frame tree taken for a stated need. Collections cache their answers together
 * with the session's Epoch and fetch them again once it has moved. MakeLiveDocument is the entry
 * point, and every other object is reached from the document it returns.
 */
#include "LiveDomObjects.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <utility>
#include <vector>

#include "Cp936.h"

namespace {

using SessionPtr = std::shared_ptr<LiveDomSession>;

QString ToQString(const std::u16string& text)
{
    // QChar and char16_t are both 16-bit UTF-16 units, so the buffer is reinterpreted without
    // conversion.
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A position given as an integer variant (a whole Double counts too).
std::optional<int64_t> IndexOf(const Variant& index)
{
    if (index.Type() == VarType::Integer)
        return index.AsInt();
    // A Double counts only when it survives a round trip through int64_t: 3.0 gives 3, while 2.5
    // becomes 2, differs from itself and gives nothing.
    if (index.Type() == VarType::Double && index.AsDouble() == static_cast<double>(static_cast<int64_t>(index.AsDouble())))
        return static_cast<int64_t>(index.AsDouble());
    return std::nullopt;
}

// Ids follow entry order, and answers to questions built from this array are matched back by
// position, as MemberAttr does.
QJsonArray IdsOf(const std::vector<LiveElemEntry>& entries)
{
    QJsonArray ids;
    for (const auto& entry : entries)
        ids.append(static_cast<qint64>(entry.ref->Id()));
    return ids;
}

class LiveList;

// Where an element came from, for fetching an attribute of all its siblings
// at once.
struct Origin {
    QString tag;                    // from a document's tags(): its tag
    std::weak_ptr<LiveList> list;   // from another collection: that one
    // Position of the element in list; it is read only when list is set.
    size_t index = 0;
};

// Declared ahead because LiveList::item makes elements before the element classes are defined.
std::shared_ptr<IDispatch> MakeElement(const SessionPtr& session, const LiveElemEntry& entry, Origin origin);

// A collection whose members were listed by one round trip (tags(), rows,
// cells, all). Reading an attribute of one member reads it for all.
class LiveList : public IHTMLElementCollection, public std::enable_shared_from_this<LiveList> {
public:
    // tag is the lowercased tag when the list came from a document's tags() and empty otherwise;
    // it decides which Origin the members get.
    LiveList(SessionPtr session, std::vector<LiveElemEntry> entries, QString tag)
        : session_(std::move(session)), entries_(std::move(entries)), tag_(std::move(tag))
    {
    }

    int32_t length() override { return static_cast<int32_t>(entries_.size()); }

    // Only a position is accepted: a non-integer name throws E_INVALIDARG, while a position
    // outside 0..length-1 gives a null object rather than an error.
    std::shared_ptr<IDispatch> item(const Variant& name, const Variant&) override
    {
        auto index = IndexOf(name);
        if (!index)
            throw OleSysError(E_INVALIDARG);
        if (*index < 0 || *index >= static_cast<int64_t>(entries_.size()))
            return nullptr;
        const auto i = static_cast<size_t>(*index);
        Origin origin;
        // Members of a tags() list read attributes by their tag through the session, and other
        // members read them through this list's batch. weak_from_this needs the list to be owned
        // by a shared_ptr, as every list made here is.
        if (tag_.isEmpty()) {
            origin.list = weak_from_this();
            origin.index = i;
        } else {
            origin.tag = tag_;
        }
        return MakeElement(session_, entries_[i], std::move(origin));
    }

    std::shared_ptr<IDispatch> tags(const Variant& tagName) override
    {
        if (tagName.Type() != VarType::String)
            throw OleSysError(E_INVALIDARG);
        // With no members there is no reference to send the question through, so an empty list is
        // given without a round trip.
        if (entries_.empty())
            return std::make_shared<LiveList>(session_, std::vector<LiveElemEntry>(), QString());
        QJsonObject question{{"o", "tagsIn"}, {"l", IdsOf(entries_)}, {"t", ToQString(tagName.AsString())}};
        // The question covers the ids of all members but is sent through the first member's
        // reference.
        auto found = session_->Entries(session_->Ask(entries_.front().ref, question));
        return std::make_shared<LiveList>(session_, std::move(found), QString());
    }

    // The attribute of member i, fetched for every member in one round trip
    // and kept until the next one.
    Variant MemberAttr(size_t i, const QString& name)
    {
        // The batch is fetched again when the epoch has moved or another attribute is asked for:
        // reading "value" of members 0, 1 and 2 costs one round trip, and then reading "id" costs
        // another.
        if (batchEpoch_ != session_->Epoch() || batchName_ != name) {
            QJsonObject question{{"o", "gets"}, {"l", IdsOf(entries_)}, {"n", name}};
            const QJsonArray values = session_->Ask(entries_.at(i).ref, question).toArray();
            batch_.assign(values.begin(), values.end());
            batchName_ = name;
            batchEpoch_ = session_->Epoch();
        }
        // A reply shorter than the list leaves the trailing members with an undefined value, which
        // ToVariant converts.
        const QJsonValue value = i < batch_.size() ? batch_[i] : QJsonValue();
        // An object carrying "g" marks a member the page could not reach, and it is reported as
        // PageNotReachedError instead of a value.
        if (value.isObject() && value.toObject().contains("g"))
            throw PageNotReachedError();
        return LiveDomSession::ToVariant(value);
    }

private:
    SessionPtr session_;
    std::vector<LiveElemEntry> entries_;
    QString tag_;
    uint64_t batchEpoch_ = 0;
    QString batchName_;
    std::vector<QJsonValue> batch_;
};

class LiveElement : public virtual IHTMLElement {
public:
    LiveElement(SessionPtr session, LiveElemEntry entry, Origin origin)
        : session_(std::move(session)), entry_(std::move(entry)), origin_(std::move(origin))
    {
    }

    // Names are lowercased first. The element reads by its tag when it came from tags(), from its
    // source list's batch while that list is alive, and otherwise with a single "get" for itself
    // alone.
    Variant getAttribute(const std::u16string& name, int32_t) override
    {
        const QString lower = ToQString(name).toLower();
        if (!origin_.tag.isEmpty())
            return session_->TagAttr(entry_, origin_.tag, lower);
        if (auto list = origin_.list.lock())
            return list->MemberAttr(origin_.index, lower);
        return LiveDomSession::ToVariant(Ask(QJsonObject{{"o", "get"}, {"n", lower}}));
    }

    void setAttribute(const std::u16string& name, const Variant& value, int32_t) override
    {
        QJsonValue data;
        switch (value.Type()) {
        case VarType::String: data = ToQString(value.AsString()); break;
        case VarType::Integer: data = value.AsInt(); break;
        case VarType::Boolean: data = value.AsBool(); break;
        case VarType::Double: data = value.AsDouble(); break;
        case VarType::Empty:
        case VarType::Null: data = QJsonValue(QJsonValue::Null); break;
        // Objects and other kinds have no JSON form here, so they fail as a conversion to OleStr.
        default: throw VariantTypeCastError(value.TypeName(), "OleStr");
        }
        // Sent with mutates set, as click is, while reads leave it false.
        Ask(QJsonObject{{"o", "set"}, {"n", ToQString(name)}, {"v", data}}, true);
    }

    std::u16string innerText() override
    {
        const Variant text = getAttribute(u"innertext", 0);
        // Any answer that is not text gives an empty string.
        return text.Type() == VarType::String ? text.AsString() : std::u16string();
    }

    void click() override { Ask(QJsonObject{{"o", "click"}}, true); }

protected:
    // Every element question carries the element's id under "e" and is sent through the element's
    // own reference.
    QJsonValue Ask(QJsonObject question, bool mutates = false)
    {
        question["e"] = static_cast<qint64>(entry_.ref->Id());
        return session_->Ask(entry_.ref, std::move(question), mutates);
    }
    // Each call builds a fresh list with no tag, so its members batch their attribute reads
    // through that list.
    std::shared_ptr<IHTMLElementCollection> Members(const char* op)
    {
        return std::make_shared<LiveList>(session_, session_->Entries(Ask(QJsonObject{{"o", op}})), QString());
    }

    SessionPtr session_;
    LiveElemEntry entry_;
    Origin origin_;
};

class LiveTable : public LiveElement, public IHTMLTable {
public:
    using LiveElement::LiveElement;
    std::shared_ptr<IHTMLElementCollection> rows() override { return Members("rows"); }
};

class LiveRow : public LiveElement, public IHTMLTableRow {
public:
    using LiveElement::LiveElement;
    std::shared_ptr<IHTMLElementCollection> cells() override { return Members("cells"); }
};

// The kind picks the interfaces: tables offer rows, rows offer cells, and any other kind offers
// only the element interface.
std::shared_ptr<IDispatch> MakeElement(const SessionPtr& session, const LiveElemEntry& entry, Origin origin)
{
    switch (entry.kind) {
    case LiveKind::Table: return std::make_shared<LiveTable>(session, entry, std::move(origin));
    case LiveKind::Row: return std::make_shared<LiveRow>(session, entry, std::move(origin));
    default: return std::make_shared<LiveElement>(session, entry, std::move(origin));
    }
}

// A document's all collection. Its tags() is answered from the snapshot of
// the frame tree, so a search through the frames costs one round trip.
class LiveAll : public IHTMLElementCollection {
public:
    LiveAll(SessionPtr session, PageRefPtr doc) : session_(std::move(session)), doc_(std::move(doc)) {}

    // length and item both go through the cached list of all elements.
    int32_t length() override { return List()->length(); }
    std::shared_ptr<IDispatch> item(const Variant& name, const Variant& index) override
    {
        return List()->item(name, index);
    }

    std::shared_ptr<IDispatch> tags(const Variant& tagName) override
    {
        if (tagName.Type() != VarType::String)
            throw OleSysError(E_INVALIDARG);
        const QString tag = ToQString(tagName.AsString()).toLower();
        // The need names the tag so that the snapshot carries this tag's elements. The tag is then
        // found through the snapshot context's index rather than by string.
        const LiveSnapshot& snap = session_->Snap(doc_, LiveNeed{LiveNeed::Tag, tag});
        const LiveDocInfo* info = snap.Find(doc_);
        const auto t = snap.context.TagIndex(tag);
        std::vector<LiveElemEntry> entries;
        // A document missing from the snapshot, or a tag without an index, gives an empty list
        // rather than an error.
        if (info && t && *t < info->tags.size())
            entries = info->tags[*t];
        // The tag is kept so that members read attributes by tag instead of through this list.
        return std::make_shared<LiveList>(session_, std::move(entries), tag);
    }

private:
    std::shared_ptr<LiveList> List()
    {
        // The list is fetched on first use and again whenever the epoch has moved, so length and
        // item agree within one epoch.
        if (!list_ || listEpoch_ != session_->Epoch()) {
            QJsonObject question{{"o", "all"}, {"d", static_cast<qint64>(doc_->Id())}};
            list_ = std::make_shared<LiveList>(session_, session_->Entries(session_->Ask(doc_, question)), QString());
            listEpoch_ = session_->Epoch();
        }
        return list_;
    }

    SessionPtr session_;
    PageRefPtr doc_;
    std::shared_ptr<LiveList> list_;
    uint64_t listEpoch_ = 0;
};

// The way from a frame entry (the window `window` among the frames of the
// document `parent`) to the frame's document, as the snapshot has it now.
class FrameRoute {
public:
    FrameRoute(SessionPtr session, PageRefPtr parent, PageRefPtr window)
        : session_(std::move(session)), parent_(std::move(parent)), window_(std::move(window))
    {
    }

protected:
    // The frame's document; none when the frame is gone or its document
    // cannot be reached (another origin).
    const LiveDocInfo* FrameDocument()
    {
        // A snapshot with no particular need is enough here. Frames are matched by window id, not
        // by pointer.
        const LiveSnapshot& snap = session_->Snap(parent_, LiveNeed{});
        const LiveDocInfo* info = snap.Find(parent_);
        if (!info)
            return nullptr;
        for (const auto& frame : info->frames) {
            if (frame.window->Id() == window_->Id())
                return frame.doc ? snap.Find(frame.doc) : nullptr;
        }
        return nullptr;
    }

    SessionPtr session_;
    PageRefPtr parent_;
    PageRefPtr window_;
};

class LiveBrowser : public IWebBrowser2, private FrameRoute {
public:
    using FrameRoute::FrameRoute;

    std::shared_ptr<IDispatch> Document() override
    {
        const LiveDocInfo* info = FrameDocument();
        // The document is looked up in the snapshot on each call and built as HTML or not, as the
        // snapshot says.
        return info ? MakeLiveDocument(session_, info->ref, info->html) : nullptr;
    }
};

class LiveWindow : public IHTMLWindow2, private FrameRoute {
public:
    using FrameRoute::FrameRoute;

    // A frame from another origin offers no way to its document.
    std::shared_ptr<IWebBrowser2> QueryBrowser() override
    {
        // Checked now, yet LiveBrowser::Document looks again, so a frame that goes away in between
        // gives a null document there.
        if (!FrameDocument())
            return nullptr;
        return std::make_shared<LiveBrowser>(session_, parent_, window_);
    }
};

class LiveFrames : public IHTMLFramesCollection2 {
public:
    LiveFrames(SessionPtr session, PageRefPtr doc) : session_(std::move(session)), doc_(std::move(doc)) {}

    // Each call looks in a fresh snapshot, and a document no longer in it throws
    // PageNotReachedError through Info.
    int32_t length() override { return static_cast<int32_t>(Info().frames.size()); }

    Variant item(const Variant& index) override
    {
        auto j = IndexOf(index);
        const LiveDocInfo& info = Info();
        // Unlike LiveList::item, a bad position throws E_INVALIDARG: with two frames, item(2)
        // throws, and so does a non-integer index.
        if (!j || *j < 0 || *j >= static_cast<int64_t>(info.frames.size()))
            throw OleSysError(E_INVALIDARG);
        const auto& frame = info.frames[static_cast<size_t>(*j)];
        // The window keeps the parent document and the frame's window reference, and its document
        // is found again through the snapshot when asked for.
        return Variant::FromObject(std::make_shared<LiveWindow>(session_, doc_, frame.window));
    }

private:
    const LiveDocInfo& Info()
    {
        const LiveDocInfo* info = session_->Snap(doc_, LiveNeed{}).Find(doc_);
        if (!info)
            throw PageNotReachedError();
        return *info;
    }

    SessionPtr session_;
    PageRefPtr doc_;
};

class LiveDocument : public IHTMLDocument2 {
public:
    LiveDocument(SessionPtr session, PageRefPtr ref) : session_(std::move(session)), ref_(std::move(ref)) {}

    std::u16string readyState() override
    {
        // The ready state comes from the snapshot, and a document missing from it throws
        // PageNotReachedError instead of giving an empty state.
        const LiveDocInfo* info = session_->Snap(ref_, LiveNeed{}).Find(ref_);
        if (!info)
            throw PageNotReachedError();
        return info->readyState;
    }

    std::shared_ptr<IHTMLElementCollection> all() override { return std::make_shared<LiveAll>(session_, ref_); }

    std::shared_ptr<IHTMLFramesCollection2> frames() override { return std::make_shared<LiveFrames>(session_, ref_); }

    // Only GetElementByID, in any letter case, is handled; any other name raises
    // MethodNotSupportedError with the name passed through WideToAnsi.
    Variant Invoke(const std::u16string& method, const std::vector<Variant>& args) override
    {
        if (ToQString(method).compare(QLatin1String("GetElementByID"), Qt::CaseInsensitive) != 0)
            throw MethodNotSupportedError(WideToAnsi(method));
        if (args.empty())
            throw OleSysError(E_INVALIDARG);
        QString id;
        switch (args[0].Type()) {
        case VarType::String: id = ToQString(args[0].AsString()); break;
        // An integer id becomes its decimal text, so 42 looks up the id "42".
        case VarType::Integer: id = QString::number(args[0].AsInt()); break;
        default: throw VariantTypeCastError(args[0].TypeName(), "OleStr");
        }
        const LiveSnapshot& snap = session_->Snap(ref_, LiveNeed{LiveNeed::Id, id});
        const LiveDocInfo* info = snap.Find(ref_);
        const auto i = snap.context.IdIndex(id);
        // An id that matches nothing gives an Empty variant, not a null object and not an error.
        if (!info || !i || *i >= info->byId.size() || !info->byId[*i])
            return Variant();
        // Origin is left empty, so this element reads each attribute with its own round trip.
        return Variant::FromObject(MakeElement(session_, *info->byId[*i], Origin{}));
    }

private:
    SessionPtr session_;
    PageRefPtr ref_;
};

// A document that is not HTML (an XML or SVG file): no document interface.
class LiveOtherDocument : public IDispatch {
public:
    explicit LiveOtherDocument(PageRefPtr ref) : ref_(std::move(ref)) {}

private:
    PageRefPtr ref_;
};

} // namespace

std::shared_ptr<IDispatch> MakeLiveDocument(const std::shared_ptr<LiveDomSession>& session, const PageRefPtr& ref,
                                            bool html)
{
    // A document that is not HTML gets an object that holds only its reference and offers no
    // document methods.
    if (!html)
        return std::make_shared<LiveOtherDocument>(ref);
    return std::make_shared<LiveDocument>(session, ref);
}
