#pragma once
// Page access: questions about a browser's HTML document and, recursively,
// the documents of its frames. Texts are 8-bit texts of code page 936.
//
// Every function walks the frames the same way (the frame descent): the
// document first, then its frames in index order, each frame's whole subtree
// before the next frame. A frame whose window, browser or document cannot be
// reached is passed over silently; a frame showing a document that is not
// HTML is an error. Failing document-model calls throw DomError; nothing here
// catches them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HtmlDom.h"

// One entry of ElemList.
struct TelemList {
    std::string Name;
    std::shared_ptr<IHTMLElement> Elem;
};

// The ordered list of collected elements. The main window creates it when it
// is created and frees it when it closes; page access fills and clears it,
// and makes it itself when something is appended before it exists.
using TElemList = std::vector<std::unique_ptr<TelemList>>;
extern std::unique_ptr<TElemList> ElemList;

// True when the document is complete ("complete" in any letter case) and so
// is every frame document reachable below it. No document: false.
bool IsDocComplete(const std::shared_ptr<IHTMLDocument2>& doc);

// Disposes of every entry of ElemList, first to last, and empties it.
void ClearElemList();

// Appends an entry holding its own reference to the element and the name.
void AddElem(const std::shared_ptr<IHTMLElement>& elem, const std::string& name);

// Appends every element of the tag from a document whose readyState is
// exactly "complete" (letter case counting) and, below it, from every
// reachable frame; empties the list first when `clear` is set. No document:
// nothing is appended.
void CollectElemsByTag(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag, bool clear);

// The table at `index` among the document's tables and then its frames'
// (counted from 0), or none (also for no document). The collected tables stay
// in ElemList. A negative index throws ListIndexError.
void GetTableByIndex(const std::shared_ptr<IHTMLDocument2>& doc, int32_t index, std::shared_ptr<IHTMLTable>& table);

// The element bearing the id: the document's own first, else the first found
// in its frames; none when nothing bears it. `elem` is written only once the
// document has answered, so a failing call leaves it as it was.
void FindElementById(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& id,
                     std::shared_ptr<IHTMLElement>& elem);

// The first element of the tag whose attribute text, lower-cased, equals
// (or contains) the value; the document's own elements before its frames'.
// `elem` is none from the start. A missing attribute reads as "", and an
// empty value is never contained.
void FindElemByAttrEquals(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag,
                          const std::string& attribute, const std::string& value,
                          std::shared_ptr<IHTMLElement>& elem);
void FindElemByAttrContains(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& tag,
                            const std::string& attribute, const std::string& value,
                            std::shared_ptr<IHTMLElement>& elem);

// The element that a one-line element spec names: "tag|attribute|value"
// (attribute text contains the value) or "tag=attribute=value" (equals it);
// letter case of A to Z does not count. Too few parts: none.
void FindElemBySpec(const std::shared_ptr<IHTMLDocument2>& doc, std::string spec,
                    std::shared_ptr<IHTMLElement>& elem);
