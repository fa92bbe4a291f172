#pragma once
// The program's browser: the embedded web engine with the live document
// model, as the browser the main window works with.
//
// It never shows a page's message box. An alert, a confirmation question and
// a prompt are captured instead: their text goes into PageMessage and the
// main window is sent WM_PAGEMESSAGE, all before the page's script goes on.
// The alert then returns, the question counts as answered with OK and the
// prompt as cancelled, so no box ever waits for a user. A page that asks
// before it is left is always left.
//
// A new window of a page goes to the browser that OnNewWindow2 gives back;
// without that handler it is refused.
//
// A page whose renderer dies or hangs is loaded again (TRendererRecovery).

#include <QUrl>

#include "BrowserControl.h"

class LiveWebPage;
class QWebEngineProfile;
class QWebEngineView;
class TRendererRecovery;

class TWebBrowser : public TBrowserControl {
    Q_OBJECT
public:
    // The browser's pages live in `profile`; none: the program's own, which
    // every browser of the program shares.
    explicit TWebBrowser(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~TWebBrowser() override;

    std::shared_ptr<IDispatch> Document() override;
    void Navigate(const QString& url) override;
    void ResumeRecovery() override;

    LiveWebPage* Page() const { return page_; }
    QWebEngineView* View() const { return view_; }
    // What reloads the page when its renderer dies or hangs.
    TRendererRecovery* Recovery() const { return recovery_; }

private:
    // A fresh page in `profile` in place of the current one.
    void MakePage(QWebEngineProfile* profile);
    // The page that is to show a new window of this browser's page.
    LiveWebPage* NewWindowPage();

    QWebEngineView* view_ = nullptr;
    LiveWebPage* page_ = nullptr;
    TRendererRecovery* recovery_ = nullptr;
};

// Takes a page's message box: keeps its text (8-bit) in PageMessage and
// sends WM_PAGEMESSAGE to the main window, which handles it before this
// returns.
void CapturePageMessage(const QString& text);
