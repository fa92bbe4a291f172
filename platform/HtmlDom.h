#pragma once
// The browser's HTML document model as the program uses it: documents,
// frames, element collections, elements, tables and rows.
//
// Every object is held by a counted reference (std::shared_ptr) and released
// when the last holder lets go. Objects are looked at through interfaces; an
// object may offer several (a table element is an IHTMLElement and an
// IHTMLTable). Asking an object for an interface it does not offer gives no
// reference (Supports) or throws IntfCastError (CastTo).
//
// Every call may fail: a failing call throws a DomError (usually an
// OleSysError with the result code). Texts crossing this boundary are UTF-16.
// Two implementations exist: an in-memory one for tests (MemDom.h) and a live
// one over the embedded browser.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DomError.h"
#include "Variant.h"

// Any object of the document model.
struct IDispatch {
    virtual ~IDispatch() = default;
};

struct IHTMLElement;
struct IHTMLElementCollection;
struct IHTMLFramesCollection2;
struct IWebBrowser2;

// The object asked for interface T, or none when it does not offer it.
template <class T>
std::shared_ptr<T> Supports(const std::shared_ptr<IDispatch>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}

// The object asked for interface T; none stays none, an object that does not
// offer T throws IntfCastError ("Interface not supported").
template <class T>
std::shared_ptr<T> CastTo(const std::shared_ptr<IDispatch>& object)
{
    if (!object)
        return nullptr;
    auto result = std::dynamic_pointer_cast<T>(object);
    if (!result)
        throw IntfCastError();
    return result;
}

// A collection of elements (a document's all collection, the result of its
// tags, a table's rows, a row's cells).
struct IHTMLElementCollection : virtual IDispatch {
    virtual int32_t length() = 0;
    // With an integer name, the element at that position (index selects among
    // elements of one name and is ignored for a number). Out of range: none.
    virtual std::shared_ptr<IDispatch> item(const Variant& name, const Variant& index) = 0;
    // The elements of one tag name, as a collection (a plain object reference
    // that the caller casts to IHTMLElementCollection).
    virtual std::shared_ptr<IDispatch> tags(const Variant& tagName) = 0;
};

struct IHTMLElement : virtual IDispatch {
    // flags 0: the name is matched regardless of letter case and properties
    // answer too ("innertext" gives the visible text). A missing attribute
    // gives Null (or Empty).
    virtual Variant getAttribute(const std::u16string& name, int32_t flags) = 0;
    // "value" with flags 0 sets what a form field holds.
    virtual void setAttribute(const std::u16string& name, const Variant& value, int32_t flags) = 0;
    // The visible text.
    virtual std::u16string innerText() = 0;
    // Runs the page's handlers (and navigation) as a user's click would; page
    // message boxes raised meanwhile reach the program before it returns.
    virtual void click() = 0;
};

struct IHTMLTable : virtual IDispatch {
    virtual std::shared_ptr<IHTMLElementCollection> rows() = 0;
};

struct IHTMLTableRow : virtual IDispatch {
    virtual std::shared_ptr<IHTMLElementCollection> cells() = 0;
};

// A frame entry's window. The route to the frame's document goes window ->
// browser -> document, and each step may give nothing.
struct IHTMLWindow2 : virtual IDispatch {
    // The frame's browser through the window's service provider; none when
    // the window has no service provider or the provider has no browser.
    virtual std::shared_ptr<IWebBrowser2> QueryBrowser() = 0;
};

struct IWebBrowser2 : virtual IDispatch {
    // The document the browser shows (none before one exists). It need not
    // be an HTML document.
    virtual std::shared_ptr<IDispatch> Document() = 0;
};

struct IHTMLFramesCollection2 : virtual IDispatch {
    virtual int32_t length() = 0;
    // Entry j holds the frame's window object, nothing (Empty, or a Dispatch
    // variant without object), or something that is no object at all.
    virtual Variant item(const Variant& index) = 0;
};

struct IHTMLDocument2 : virtual IDispatch {
    virtual std::u16string readyState() = 0;
    virtual std::shared_ptr<IHTMLElementCollection> all() = 0;
    virtual std::shared_ptr<IHTMLFramesCollection2> frames() = 0;
    // Late-bound method call by name (the name looked up as automation
    // does, without regard to letter case). Unknown name:
    // MethodNotSupportedError; a failing call: OleSysError.
    virtual Variant Invoke(const std::u16string& method, const std::vector<Variant>& args) = 0;
};
