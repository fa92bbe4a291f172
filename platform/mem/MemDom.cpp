#include "MemDom.h"

#include "Cp936.h"

namespace {

char16_t LowerAZ(char16_t c)
{
    // 0x20 separates ASCII upper and lower case ('A' 0x41 becomes 'a' 0x61); every other
    // character, accented letters included, stays as it is.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
}

// Names as a browser compares them: only the letters A to Z fold.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    // Folding never changes length, so differing sizes settle the answer at once.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAZ(a[i]) != LowerAZ(b[i]))
            return false;
    return true;
}

std::u16string UpperAZ(std::u16string text)
{
    // Gives tagName its upper-case form: "input" becomes "INPUT".
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 0x20);
    return text;
}

bool HasId(const std::shared_ptr<IDispatch>& object, const std::u16string& id)
{
    // Non-elements, such as AddNonElement objects, never match.
    auto element = std::dynamic_pointer_cast<MemElement>(object);
    if (!element)
        return false;
    Variant own = element->Attribute(u"id");
    // The id must be a string and match exactly, letter case included; an integer id never
    // matches.
    return own.Type() == VarType::String && own.AsString() == id;
}

// The texts of the elements of a collection, joined by `separator`.
std::u16string JoinTexts(const MemCollection& collection, char16_t separator)
{
    std::u16string out;
    bool first = true;
    // A non-element entry still gets a separator but adds no text: entries td "a", object, td "b"
    // joined by tab give "a\t\tb".
    for (const auto& entry : collection.Entries()) {
        if (!first)
            out += separator;
        first = false;
        if (auto element = std::dynamic_pointer_cast<MemElement>(entry.object))
            out += element->VisibleText();
    }
    return out;
}

} // namespace

// ---- MemObject

void MemObject::FailOn(MemCall call, HRESULT code, std::string description)
{
    // S_OK removes the stored fault instead of storing one.
    if (code == S_OK)
        calls_->faults.erase(call);
    else
        calls_->faults[call] = std::make_exception_ptr(OleSysError(code, description));
}

void MemObject::FailOn(MemCall call, std::exception_ptr error)
{
    calls_->faults[call] = std::move(error);
}

int MemObject::Calls(MemCall call) const
{
    auto it = calls_->counts.find(call);
    // Looked up with find so an uncounted call gives 0 without adding a map entry.
    return it == calls_->counts.end() ? 0 : it->second;
}

void MemObject::ResetCalls()
{
    // Clears counters only; faults stay set. Objects sharing this log are reset too.
    calls_->counts.clear();
}

void MemObject::Enter(MemCall call)
{
    // Counted before the fault check, so failed calls are counted as well.
    ++calls_->counts[call];
    auto it = calls_->faults.find(call);
    if (it != calls_->faults.end())
        std::rethrow_exception(it->second);
}

// ---- MemElement

std::shared_ptr<MemElement> MemElement::Text(std::u16string text)
{
    text_ = std::move(text);
    // Self relies on shared_from_this, so the element must already be owned by a shared_ptr, as
    // make_shared in MemDocument ensures.
    return Self<MemElement>();
}

std::shared_ptr<MemElement> MemElement::Attr(const std::u16string& name, const std::u16string& value)
{
    return Attr(name, Variant::FromString(value));
}

std::shared_ptr<MemElement> MemElement::Attr(const std::u16string& name, int32_t value)
{
    return Attr(name, Variant::FromInt(value));
}

std::shared_ptr<MemElement> MemElement::Attr(const std::u16string& name, const Variant& value)
{
    // Case-insensitive lookup: Attr("ID", ...) overwrites an existing "id" and keeps the stored
    // name as first written.
    size_t at = Find(name, false);
    if (at < attrs_.size())
        attrs_[at].second = value;
    else
        attrs_.emplace_back(name, value);
    return Self<MemElement>();
}

size_t MemElement::Find(const std::u16string& name, bool caseSensitive) const
{
    for (size_t i = 0; i < attrs_.size(); ++i)
        if (caseSensitive ? attrs_[i].first == name : SameName(attrs_[i].first, name))
            return i;
    // Not found returns the size as the sentinel, which callers test with at < size().
    return attrs_.size();
}

Variant MemElement::Attribute(const std::u16string& name) const
{
    size_t at = Find(name, false);
    return at < attrs_.size() ? attrs_[at].second : Variant::Null();
}

std::u16string MemElement::VisibleText() const
{
    // An input shows its value attribute, not text_; a value that is not a string shows as empty.
    if (SameName(tag_, u"input")) {
        Variant value = Attribute(u"value");
        return value.Type() == VarType::String ? value.AsString() : std::u16string();
    }
    return text_;
}

Variant MemElement::getAttribute(const std::u16string& name, int32_t flags)
{
    Enter(MemCall::getAttribute);
    // Only bit 1 is read; other flag bits are ignored.
    const bool caseSensitive = (flags & 1) != 0;
    size_t at = Find(name, caseSensitive);
    // Stored attributes are tried first, so an attribute named "innerText" hides the property.
    if (at < attrs_.size())
        return attrs_[at].second;
    auto is = [&](const std::u16string& property) {
        return caseSensitive ? name == property : SameName(name, property);
    };
    if (is(u"innerText"))
        return Variant::FromString(VisibleText());
    if (is(u"tagName"))
        return Variant::FromString(UpperAZ(tag_));
    return Variant::Null();
}

void MemElement::setAttribute(const std::u16string& name, const Variant& value, int32_t flags)
{
    Enter(MemCall::setAttribute);
    // With flags 1 the lookup is exact: setting "ID" where "id" exists appends a second entry
    // instead of replacing it.
    size_t at = Find(name, (flags & 1) != 0);
    if (at < attrs_.size())
        attrs_[at].second = value;
    else
        attrs_.emplace_back(name, value);
}

std::u16string MemElement::innerText()
{
    Enter(MemCall::innerText);
    return VisibleText();
}

void MemElement::click()
{
    Enter(MemCall::click);
    // OnClick runs only after Enter succeeds; a set fault stops it from running.
    if (OnClick)
        OnClick();
}

// ---- MemCollection

void MemCollection::Add(std::u16string tag, std::shared_ptr<IDispatch> object)
{
    entries_.push_back({std::move(tag), std::move(object)});
}

void MemCollection::AnswerTagsWith(std::shared_ptr<IDispatch> object)
{
    // The separate flag lets a null object be the set answer.
    tagsAnswered_ = true;
    tagsAnswer_ = std::move(object);
}

int32_t MemCollection::length()
{
    Enter(MemCall::length);
    return static_cast<int32_t>(entries_.size());
}

std::shared_ptr<IDispatch> MemCollection::item(const Variant& name, const Variant& index)
{
    Enter(MemCall::item);
    // An integer name ignores the index argument.
    if (name.Type() == VarType::Integer) {
        int32_t at = name.AsInt();
        if (at < 0 || static_cast<size_t>(at) >= entries_.size())
            return nullptr;
        return entries_[static_cast<size_t>(at)].object;
    }
    if (name.Type() == VarType::String) {
        // The index counts down across id matches: with two entries of id "a", index 1 returns the
        // second; a non-integer index means 0, the first.
        int32_t wanted = index.Type() == VarType::Integer ? index.AsInt() : 0;
        for (const auto& entry : entries_)
            if (HasId(entry.object, name.AsString()) && wanted-- == 0)
                return entry.object;
        return nullptr;
    }
    // A name that is neither integer nor string is rejected.
    throw OleSysError(E_INVALIDARG);
}

std::shared_ptr<IDispatch> MemCollection::tags(const Variant& tagName)
{
    Enter(MemCall::tags);
    // Checked before the type test, so even a non-string tag gets the set answer.
    if (tagsAnswered_)
        return tagsAnswer_;
    if (tagName.Type() != VarType::String)
        throw OleSysError(E_INVALIDARG);
    auto found = std::make_shared<MemCollection>();
    found->ShareCallsWith(*this);
    for (const auto& entry : entries_)
        if (SameName(entry.tag, tagName.AsString()))
            found->entries_.push_back(entry);
    return found;
}

// ---- MemRow and MemTable

std::shared_ptr<MemElement> MemRow::Cell(size_t i) const
{
    // at() throws on a bad position; the cast gives null when the cell is not an element.
    return std::dynamic_pointer_cast<MemElement>(cells_->Entries().at(i).object);
}

std::u16string MemRow::VisibleText() const
{
    return JoinTexts(*cells_, u'\t');
}

std::shared_ptr<IHTMLElementCollection> MemRow::cells()
{
    Enter(MemCall::cells);
    return cells_;
}

std::shared_ptr<MemRow> MemTable::Row(size_t i) const
{
    return std::dynamic_pointer_cast<MemRow>(rows_->Entries().at(i).object);
}

std::u16string MemTable::VisibleText() const
{
    // Rows are joined by line breaks and their cells by tabs: {{"a","b"},{"c"}} gives "a\tb\nc".
    return JoinTexts(*rows_, u'\n');
}

std::shared_ptr<IHTMLElementCollection> MemTable::rows()
{
    Enter(MemCall::rows);
    return rows_;
}

// ---- Route to a frame's document

std::shared_ptr<IDispatch> MemBrowser::Document()
{
    Enter(MemCall::Document);
    return document_;
}

std::shared_ptr<IWebBrowser2> MemWindow::QueryBrowser()
{
    Enter(MemCall::QueryBrowser);
    return browser_;
}

int32_t MemFrames::length()
{
    Enter(MemCall::length);
    return static_cast<int32_t>(entries_.size());
}

Variant MemFrames::item(const Variant& index)
{
    Enter(MemCall::item);
    // The type is checked before AsInt is read.
    if (index.Type() != VarType::Integer || index.AsInt() < 0 ||
        static_cast<size_t>(index.AsInt()) >= entries_.size())
        throw OleSysError(E_INVALIDARG);
    return entries_[static_cast<size_t>(index.AsInt())];
}

// ---- MemDocument

std::shared_ptr<MemElement> MemDocument::AddElement(std::u16string tag)
{
    auto element = std::make_shared<MemElement>(tag);
    // make_shared copied tag above, so moving it here is fine.
    all_->Add(std::move(tag), element);
    return element;
}

std::shared_ptr<MemTable> MemDocument::AddTable(const std::vector<std::vector<std::u16string>>& rows)
{
    auto table = std::make_shared<MemTable>();
    all_->Add(u"table", table);
    for (const auto& texts : rows) {
        auto row = std::make_shared<MemRow>();
        // Each row and cell goes into two lists, its parent's own collection and all_, keeping
        // table, rows, cells in document order in all_.
        table->Rows()->Add(u"tr", row);
        all_->Add(u"tr", row);
        for (const auto& text : texts) {
            auto cell = std::make_shared<MemElement>(u"td");
            cell->Text(text);
            row->Cells()->Add(u"td", cell);
            all_->Add(u"td", cell);
        }
    }
    return table;
}

std::shared_ptr<MemObject> MemDocument::AddNonElement(std::u16string tag)
{
    auto object = MemObject::New();
    all_->Add(std::move(tag), object);
    return object;
}

MemFrame MemDocument::AddFrame(std::shared_ptr<IDispatch> frameDoc)
{
    MemFrame frame;
    // The window leads to the browser and the browser to frameDoc; the window is what the frames
    // collection lists.
    frame.browser = std::make_shared<MemBrowser>(std::move(frameDoc));
    frame.window = std::make_shared<MemWindow>(frame.browser);
    frames_->Add(Variant::FromObject(frame.window));
    return frame;
}

std::u16string MemDocument::readyState()
{
    Enter(MemCall::readyState);
    return readyState_;
}

std::shared_ptr<IHTMLElementCollection> MemDocument::all()
{
    Enter(MemCall::all);
    return all_;
}

std::shared_ptr<IHTMLFramesCollection2> MemDocument::frames()
{
    Enter(MemCall::frames);
    return frames_;
}

Variant MemDocument::Invoke(const std::u16string& method, const std::vector<Variant>& args)
{
    Enter(MemCall::Invoke);
    InvokedMethod = method;
    InvokedArgs = args;
    // The name and arguments are recorded before any check, so even a rejected call is visible to
    // the test.
    if (!SameName(method, u"GetElementByID"))
        throw MethodNotSupportedError(WideToAnsi(method));
    if (args.size() != 1 || args[0].Type() != VarType::String)
        throw OleSysError(E_INVALIDARG);
    const std::u16string& id = args[0].AsString();
    // The hook's value is returned unchanged, bypassing the lookup.
    if (AnswerGetElementById)
        return AnswerGetElementById(id);
    for (const auto& entry : all_->Entries())
        if (HasId(entry.object, id))
            return Variant::FromObject(entry.object);
    // No match gives a Dispatch variant holding null rather than an empty variant.
    return Variant::FromObject(nullptr);
}
