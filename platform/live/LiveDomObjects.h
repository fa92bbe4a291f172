#pragma once
// The document-model objects of a live page: documents, collections,
// elements, tables, rows, frames, windows and browsers. Each holds its
// session and the reference to its page object.

#include <memory>

#include "HtmlDom.h"
#include "LiveDomSession.h"

// The document `ref` as the program sees it: an IHTMLDocument2 for an HTML
// document, else an object that offers no document interface.
std::shared_ptr<IDispatch> MakeLiveDocument(const std::shared_ptr<LiveDomSession>& session, const PageRefPtr& ref,
                                            bool html);
