#pragma once
// An in-memory document model for tests: documents, elements, tables, frames
// and the route from a frame entry to the frame's document, all built in a few
// lines and able to fail on demand.
//
// Two kinds of member:
//   - the lower-case interface methods of HtmlDom.h (readyState, all, tags,
//     item, getAttribute, click, Document, ...) are what the code under test
//     calls. Each one is counted and can be made to fail (FailOn).
//   - the capitalised members (AddTable, Id, Text, SetDocument, All, ...) are
//     the test's side: building, tweaking and looking. They are never counted
//     and never fail.
//
// Texts are UTF-16 throughout, as the document model gives them.
//
// A page with three tables, a link, a form field and a frame with four tables:
//
//     auto doc = MemDocument::New();               // readyState "complete"
//     doc->AddTable({{u"h1", u"h2", u"已学学时"}, {u"课程A", u"", u"25分钟"}});
//     doc->AddTable({});
//     doc->AddTable({{u"x"}});
//     auto link = doc->AddLink(u"课程学习区");
//     auto name = doc->AddElement(u"input")->Id(u"TxtName");
//     auto inner = MemDocument::New();
//     for (int i = 0; i < 4; ++i) inner->AddTable({});
//     MemFrame frame = doc->AddFrame(inner);
//
// Tweaking the route to a frame (each step can give nothing):
//
//     frame.window->SetBrowser(nullptr);                   // no browser
//     frame.browser->SetDocument(nullptr);                 // no document yet
//     frame.browser->SetDocument(MemObject::New());        // not an HTML document
//     doc->AddFrameEntry(Variant::Null());                 // an entry that is no object
//     doc->AddFrameEntry(Variant::FromObject(MemObject::New()));  // an object, not a window
//
// Failures and counters, per object:
//
//     doc->FailOn(MemCall::frames, E_FAIL);          // doc->frames() throws OleSysError
//     doc->FailOn(MemCall::frames, S_OK);            // ... and no longer
//     link->FailOn(MemCall::click, std::make_exception_ptr(PageNotReachedError()));
//     doc->Calls(MemCall::frames);                   // how often frames() was asked
//     link->Calls(MemCall::getAttribute);
//
// The document's `all` collection lists every element in the order they were
// added; a table is followed by its rows, each row by its cells ("td").
// Collections made by tags() share the failures and counters of the
// collection they came from. Frames may nest to any depth but must not form a
// cycle.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HtmlDom.h"

// The calls of the document model that can be counted and made to fail.
enum class MemCall {
    readyState,
    all,
    frames,
    Invoke,
    tags,
    length,
    item,
    getAttribute,
    setAttribute,
    innerText,
    click,
    rows,
    cells,
    QueryBrowser,
    Document,
};

// Any object of the model. On its own, an object that offers no interface
// but IDispatch: a frame entry that is not a window, a document that is not
// HTML, a tags() answer that is not a collection.
class MemObject : public virtual IDispatch, public std::enable_shared_from_this<MemObject> {
public:
    static std::shared_ptr<MemObject> New() { return std::make_shared<MemObject>(); }

    // From now on the call throws OleSysError(code, description). S_OK lets it
    // succeed again.
    void FailOn(MemCall call, HRESULT code, std::string description = {});
    // From now on the call throws `error` (a PageNotReachedError, say).
    void FailOn(MemCall call, std::exception_ptr error);
    // How often the call was made on this object (failed calls included).
    int Calls(MemCall call) const;
    void ResetCalls();

protected:
    // Counts the call and throws when it has been made to fail.
    void Enter(MemCall call);
    // This object counts and fails together with `other`.
    void ShareCallsWith(const MemObject& other) { calls_ = other.calls_; }

    template <class T>
    std::shared_ptr<T> Self()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

private:
    struct CallLog {
        std::map<MemCall, int> counts;
        std::map<MemCall, std::exception_ptr> faults;
    };
    std::shared_ptr<CallLog> calls_ = std::make_shared<CallLog>();
};

class MemElement : public MemObject, public IHTMLElement {
public:
    explicit MemElement(std::u16string tag) : tag_(std::move(tag)) {}

    // Building; each returns the element itself.
    std::shared_ptr<MemElement> Id(const std::u16string& id) { return Attr(u"id", id); }
    std::shared_ptr<MemElement> Text(std::u16string text);
    std::shared_ptr<MemElement> Attr(const std::u16string& name, const std::u16string& value);
    std::shared_ptr<MemElement> Attr(const std::u16string& name, int32_t value);
    // Any kind of value, Empty, Null, a Boolean or an object included.
    std::shared_ptr<MemElement> Attr(const std::u16string& name, const Variant& value);

    // Looking (not counted).
    const std::u16string& Tag() const { return tag_; }
    // The attribute as stored (names regardless of letter case); Null when absent.
    Variant Attribute(const std::u16string& name) const;
    // The visible text: rows and tables join their cells with tabs and their
    // rows with line breaks; an "input" shows its value.
    virtual std::u16string VisibleText() const;

    // Run by click(), after the click is counted. Set by the test, e.g. to
    // navigate (replace a browser's document) or to raise a page message.
    std::function<void()> OnClick;

    // getAttribute with flags 0 looks the name up without regard to letter
    // case and also answers the properties "innerText" and "tagName"; an
    // attribute set with Attr or setAttribute wins over a property. Flags 1 makes the look-up case-sensitive. Missing: Null.
    Variant getAttribute(const std::u16string& name, int32_t flags) override;
    void setAttribute(const std::u16string& name, const Variant& value, int32_t flags) override;
    std::u16string innerText() override;
    void click() override;

private:
    // Position of the attribute, or attrs_.size().
    size_t Find(const std::u16string& name, bool caseSensitive) const;

    std::u16string tag_;
    std::u16string text_;
    std::vector<std::pair<std::u16string, Variant>> attrs_;
};

// A list of objects, each listed under a tag name.
class MemCollection : public MemObject, public IHTMLElementCollection {
public:
    struct Entry {
        std::u16string tag;
        std::shared_ptr<IDispatch> object;
    };

    void Add(std::u16string tag, std::shared_ptr<IDispatch> object);
    const std::vector<Entry>& Entries() const { return entries_; }
    // tags() gives this object instead of the filtered collection.
    void AnswerTagsWith(std::shared_ptr<IDispatch> object);

    int32_t length() override;
    // An integer name: the object at that position (index ignored), none when
    // out of range. A text name: the index-th element whose id it is.
    std::shared_ptr<IDispatch> item(const Variant& name, const Variant& index) override;
    // The objects of the tag (letter case does not count), as a new collection
    // that shares this one's failures and counters. A tag that is not a text
    // fails with E_INVALIDARG.
    std::shared_ptr<IDispatch> tags(const Variant& tagName) override;

private:
    std::vector<Entry> entries_;
    bool tagsAnswered_ = false;
    std::shared_ptr<IDispatch> tagsAnswer_;
};

class MemRow : public MemElement, public IHTMLTableRow {
public:
    MemRow() : MemElement(u"tr") {}
    std::shared_ptr<MemCollection> Cells() const { return cells_; }
    std::shared_ptr<MemElement> Cell(size_t i) const;
    std::u16string VisibleText() const override;

    std::shared_ptr<IHTMLElementCollection> cells() override;

private:
    std::shared_ptr<MemCollection> cells_ = std::make_shared<MemCollection>();
};

class MemTable : public MemElement, public IHTMLTable {
public:
    MemTable() : MemElement(u"table") {}
    std::shared_ptr<MemCollection> Rows() const { return rows_; }
    std::shared_ptr<MemRow> Row(size_t i) const;
    std::u16string VisibleText() const override;

    std::shared_ptr<IHTMLElementCollection> rows() override;

private:
    std::shared_ptr<MemCollection> rows_ = std::make_shared<MemCollection>();
};

class MemBrowser : public MemObject, public IWebBrowser2 {
public:
    explicit MemBrowser(std::shared_ptr<IDispatch> document = nullptr) : document_(std::move(document)) {}
    // What Document() gives: a document, none, or an object that is not HTML.
    void SetDocument(std::shared_ptr<IDispatch> document) { document_ = std::move(document); }

    std::shared_ptr<IDispatch> Document() override;

private:
    std::shared_ptr<IDispatch> document_;
};

class MemWindow : public MemObject, public IHTMLWindow2 {
public:
    explicit MemWindow(std::shared_ptr<IWebBrowser2> browser = nullptr) : browser_(std::move(browser)) {}
    // What QueryBrowser() gives; none stands for a window without a service
    // provider as well as for a provider without a browser.
    void SetBrowser(std::shared_ptr<IWebBrowser2> browser) { browser_ = std::move(browser); }

    std::shared_ptr<IWebBrowser2> QueryBrowser() override;

private:
    std::shared_ptr<IWebBrowser2> browser_;
};

class MemFrames : public MemObject, public IHTMLFramesCollection2 {
public:
    void Add(Variant entry) { entries_.push_back(std::move(entry)); }
    const std::vector<Variant>& Entries() const { return entries_; }

    int32_t length() override;
    // An integer index within range: that entry. Anything else fails with
    // E_INVALIDARG.
    Variant item(const Variant& index) override;

private:
    std::vector<Variant> entries_;
};

// The route to one frame's document, as AddFrame builds it.
struct MemFrame {
    std::shared_ptr<MemWindow> window;
    std::shared_ptr<MemBrowser> browser;
};

class MemDocument : public MemObject, public IHTMLDocument2 {
public:
    explicit MemDocument(std::u16string readyState = u"complete") : readyState_(std::move(readyState)) {}
    static std::shared_ptr<MemDocument> New(std::u16string readyState = u"complete")
    {
        return std::make_shared<MemDocument>(std::move(readyState));
    }

    void SetReadyState(std::u16string state) { readyState_ = std::move(state); }

    // Building: elements go to the end of the all collection.
    std::shared_ptr<MemElement> AddElement(std::u16string tag);
    std::shared_ptr<MemElement> AddLink(std::u16string text) { return AddElement(u"a")->Text(std::move(text)); }
    // One row per inner list, one "td" cell per text.
    std::shared_ptr<MemTable> AddTable(const std::vector<std::vector<std::u16string>>& rows);
    // An entry of the all collection, listed under the tag, that is no element.
    std::shared_ptr<MemObject> AddNonElement(std::u16string tag);

    // A frame whose window leads to a browser that shows `frameDoc`.
    MemFrame AddFrame(std::shared_ptr<IDispatch> frameDoc);
    // A frame entry of any kind (Empty, Null, an integer, any object).
    void AddFrameEntry(Variant entry) { frames_->Add(std::move(entry)); }

    std::shared_ptr<MemCollection> All() const { return all_; }
    std::shared_ptr<MemFrames> Frames() const { return frames_; }

    // When set, Invoke("GetElementByID") gives what this answers for the id
    // (any kind of value) instead of looking the id up.
    std::function<Variant(const std::u16string& id)> AnswerGetElementById;
    // The name and the arguments of the last Invoke.
    std::u16string InvokedMethod;
    std::vector<Variant> InvokedArgs;

    std::u16string readyState() override;
    std::shared_ptr<IHTMLElementCollection> all() override;
    std::shared_ptr<IHTMLFramesCollection2> frames() override;
    // Knows one method, "GetElementByID" (letter case does not count): the
    // first element whose "id" attribute is the given text, else a Dispatch
    // variant holding no object. Other names: MethodNotSupportedError.
    Variant Invoke(const std::u16string& method, const std::vector<Variant>& args) override;

private:
    std::u16string readyState_;
    std::shared_ptr<MemCollection> all_ = std::make_shared<MemCollection>();
    std::shared_ptr<MemFrames> frames_ = std::make_shared<MemFrames>();
};
