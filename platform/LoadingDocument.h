#pragma once
// The shown document while the browser is replacing it. Until the next page
// arrives the browser keeps showing the old one, complete as ever; a step
// that acted on it would only repeat the action whose answer is on its way.
// So it reports itself as loading, and answers every other question as the
// document itself does.

#include <memory>
#include <utility>

#include "HtmlDom.h"

class LoadingDocument : public IHTMLDocument2 {
public:
    explicit LoadingDocument(std::shared_ptr<IHTMLDocument2> shown) : shown_(std::move(shown)) {}

    std::u16string readyState() override { return u"loading"; }
    std::shared_ptr<IHTMLElementCollection> all() override { return shown_->all(); }
    std::shared_ptr<IHTMLFramesCollection2> frames() override { return shown_->frames(); }
    Variant Invoke(const std::u16string& method, const std::vector<Variant>& args) override
    {
        return shown_->Invoke(method, args);
    }

private:
    std::shared_ptr<IHTMLDocument2> shown_;
};
