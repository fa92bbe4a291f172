#pragma once
// What the main window needs of a browser: its current document, navigation,
// and the events it raises. The program's browser wrapper (TWebBrowser) is
// one; tests use one that shows in-memory documents.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "HtmlDom.h"

class TBrowserControl : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserControl(QWidget* parent = nullptr) : QWidget(parent) {}

    // The document shown now, or none while the browser has none. It need not
    // be an HTML document. A failure of the browser throws DomError.
    virtual std::shared_ptr<IDispatch> Document() = 0;

    // Starts loading the address and returns at once.
    virtual void Navigate(const QString& url) = 0;

    // A new run begins: a browser that gave up reloading a page whose
    // renderer kept failing may do so again.
    virtual void ResumeRecovery() {}

    // Set by the owner: asked when a page of this browser opens a new window.
    // The handler gives back the browser that is to show it (ppDisp) or sets
    // Cancel. Unset: the new window is refused.
    std::function<void(TBrowserControl*& ppDisp, bool& Cancel)> OnNewWindow2;

signals:
    // The page's title changed (OnTitleChange).
    void TitleChange(const QString& text);
    // The page closed its own window (window.close()).
    void WindowClosing();
};

// Makes the browser that goes into a parent widget.
using TBrowserFactory = std::function<TBrowserControl*(QWidget* parent)>;
