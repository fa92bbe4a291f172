#include "uGetHtmlElement.h"

#include <charconv>
#include <string_view>

#include "AnsiText.h"
#include "Cp936.h"

std::unique_ptr<TElemList> ElemList;

namespace {

// The list, made on first use when the main window has not made it yet.
TElemList& Elems()
{
    if (!ElemList)
        ElemList = std::make_unique<TElemList>();
    return *ElemList;
}

// What a call answered with; an answer that is no object at all fails as a
// failing call does, rather than being used.
template <class T>
std::shared_ptr<T> Present(std::shared_ptr<T> object)
{
    if (!object)
        throw OleSysError(E_POINTER);
    return object;
}

// The HTML document of one frame entry, or none when the route to it breaks
// off (no window, no browser, no document yet). An entry that is no object
// at all, or a document that is not HTML, is an error.
std::shared_ptr<IHTMLDocument2> FrameDocument(const Variant& entry)
{
    if (entry.IsEmpty())
        return nullptr;
    if (entry.Type() != VarType::Dispatch)
        throw VariantTypeCastError(entry.TypeName(), "Dispatch");
    auto window = Supports<IHTMLWindow2>(entry.AsObject());
    if (!window)
        return nullptr;
    auto browser = window->QueryBrowser();
    if (!browser)
        return nullptr;
    auto document = browser->Document();
    if (!document)
        return nullptr;
    return CastTo<IHTMLDocument2>(document);
}

// Hands the document of each reachable frame of `doc` to `visit`, in index
// order, until `visit` returns false. The frames collection is fetched once
// for its length and again for every entry, so a page that changes its
// frames meanwhile is followed as it is now.
template <class Visit>
void ForEachFrameDoc(const std::shared_ptr<IHTMLDocument2>& doc, Visit visit)
{
    const int32_t count = doc->frames()->length();
    for (int32_t j = 0; j < count; ++j) {
        auto frameDoc = FrameDocument(doc->frames()->item(Variant::FromInt(j)));
        if (frameDoc && !visit(frameDoc))
            return;
    }
}

// The element a "GetElementByID" call answered with, or none.
std::shared_ptr<IHTMLElement> ElementOf(const Variant& result)
{
    if (result.IsEmpty())
        return nullptr;
    if (result.Type() != VarType::Dispatch)
        throw VariantTypeCastError(result.TypeName(), "Dispatch");
    return CastTo<IHTMLElement>(result.AsObject());
}

std::string DoubleText(double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

// An attribute value as 8-bit text; a missing attribute reads as "".
std::string AttributeText(const Variant& value)
{
    switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::String: return WideToAnsi(value.AsString());
    case VarType::Integer: return std::to_string(value.AsInt());
    case VarType::Boolean: return value.AsBool() ? "True" : "False";
    case VarType::Double: return DoubleText(value.AsDouble());
    default: throw VariantTypeCastError(value.TypeName(), "String");
    }
}

bool TextEquals(std::string_view text, std::string_view value)
{
    return text == value;
}

bool TextContains(std::string_view text, std::string_view value)
{
    return !value.empty() && text.find(value) != std::string_view::npos;
}

using TextMatch = bool (*)(std::string_view text, std::string_view value);

// The first element of the tag whose lower-cased attribute text matches the
// value: the document's own elements first, then each frame's, depth first.
void FindElemByAttr(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag,
                    const std::string& attribute, const std::string& value,
                    std::shared_ptr<IHTMLElement>& elem, TextMatch match)
{
    elem = nullptr;
    auto tagged = Present(CastTo<IHTMLElementCollection>(doc->all()->tags(Variant::FromString(AnsiToWide(tag)))));
    const std::u16string name = AnsiToWide(attribute);
    const int32_t count = tagged->length();
    for (int32_t i = 0; i < count; ++i) {
        auto candidate = Present(CastTo<IHTMLElement>(tagged->item(Variant::FromInt(i), Variant::FromInt(i))));
        if (match(LowerAnsi(AttributeText(candidate->getAttribute(name, 0))), value)) {
            elem = candidate;
            return;
        }
    }
    ForEachFrameDoc(doc, [&](const std::shared_ptr<IHTMLDocument2>& frameDoc) {
        FindElemByAttr(frameDoc, tag, attribute, value, elem, match);
        return !elem;
    });
}

} // namespace

bool IsDocComplete(const std::shared_ptr<IHTMLDocument2>& doc)
{
    if (!doc)
        return false;
    if (LowerAnsi(WideToAnsi(doc->readyState())) != "complete")
        return false;
    bool complete = true;
    ForEachFrameDoc(doc, [&](const std::shared_ptr<IHTMLDocument2>& frameDoc) {
        complete = IsDocComplete(frameDoc);
        return complete;
    });
    return complete;
}

void ClearElemList()
{
    if (!ElemList)
        return;
    for (auto& entry : *ElemList)
        entry.reset();
    ElemList->clear();
}

void AddElem(const std::shared_ptr<IHTMLElement>& elem, const std::string& name)
{
    auto entry = std::make_unique<TelemList>();
    entry->Name = name;
    entry->Elem = elem;
    Elems().push_back(std::move(entry));
}

void CollectElemsByTag(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag, bool clear)
{
    if (clear)
        ClearElemList();
    if (!doc)
        return;
    if (doc->readyState() != u"complete")
        return;
    auto tagged = Present(CastTo<IHTMLElementCollection>(doc->all()->tags(Variant::FromString(AnsiToWide(tag)))));
    const int32_t count = tagged->length();
    // An entry that gives no element is listed as none (the table look-up
    // then gives none).
    for (int32_t i = 0; i < count; ++i)
        AddElem(CastTo<IHTMLElement>(tagged->item(Variant::FromInt(i), Variant::FromInt(0))), std::string());
    ForEachFrameDoc(doc, [&](const std::shared_ptr<IHTMLDocument2>& frameDoc) {
        CollectElemsByTag(frameDoc, tag, false);
        return true;
    });
}

void GetTableByIndex(const std::shared_ptr<IHTMLDocument2>& doc, int32_t index, std::shared_ptr<IHTMLTable>& table)
{
    CollectElemsByTag(doc, "table", true);
    const TElemList& list = Elems();
    if (static_cast<int64_t>(index) < static_cast<int64_t>(list.size())) {
        if (index < 0)
            throw ListIndexError(index);
        table = CastTo<IHTMLTable>(list[static_cast<size_t>(index)]->Elem);
    } else {
        table = nullptr;
    }
}

void FindElementById(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& id,
                     std::shared_ptr<IHTMLElement>& elem)
{
    elem = ElementOf(doc->Invoke(u"GetElementByID", {Variant::FromString(AnsiToWide(id))}));
    if (elem)
        return;
    ForEachFrameDoc(doc, [&](const std::shared_ptr<IHTMLDocument2>& frameDoc) {
        FindElementById(frameDoc, id, elem);
        return !elem;
    });
}

void FindElemByAttrEquals(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag,
                          const std::string& attribute, const std::string& value,
                          std::shared_ptr<IHTMLElement>& elem)
{
    FindElemByAttr(doc, tag, attribute, value, elem, TextEquals);
}

void FindElemByAttrContains(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag,
                            const std::string& attribute, const std::string& value,
                            std::shared_ptr<IHTMLElement>& elem)
{
    FindElemByAttr(doc, tag, attribute, value, elem, TextContains);
}

void FindElemBySpec(const std::shared_ptr<IHTMLDocument2>& doc, std::string spec,
                    std::shared_ptr<IHTMLElement>& elem)
{
    elem = nullptr;
    if (spec.empty())
        return;
    spec = LowerAnsi(spec);
    std::vector<std::string> parts = SplitAtSeparators(spec, '|');
    if (parts.size() >= 3) {
        FindElemByAttrContains(doc, parts[0], parts[1], parts[2], elem);
        return;
    }
    parts = SplitAtSeparators(spec, '=');
    if (parts.size() >= 3)
        FindElemByAttrEquals(doc, parts[0], parts[1], parts[2], elem);
}
