#pragma once
// A browser that shows nothing: it has no document and only remembers the
// address it was sent to. The program uses it until the embedded web browser
// takes its place.

#include "BrowserControl.h"

class TPlaceholderBrowser : public TBrowserControl {
public:
    using TBrowserControl::TBrowserControl;

    std::shared_ptr<IDispatch> Document() override { return nullptr; }
    void Navigate(const QString& url) override { Url = url; }

    QString Url;
};
