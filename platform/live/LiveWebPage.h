#pragma once
// The embedded browser's page and its live document model.
//
// The program's browser wrapper puts a LiveWebPage into a QWebEngineView and
// sets the hooks below. Document() gives the current document, on which page
// access works as on the original browser control: every call answers
// synchronously (the event loop runs nested meanwhile, user input held back
// and the program's timers held off by PageCallGuard) and fails with an
// OleSysError when the page does not answer within CallTimeout().
//
// From the moment the page starts loading a new page, or one of its frames
// a new document, until that load ends, the document shown meanwhile reports
// itself as loading: the old page is still shown and complete, and a step
// acting on it would only repeat what is already on its way. A load that
// takes longer than LoadBound() is stopped, and the page shown then counts
// again. A frame left on its first empty document once nothing is loading
// (its address was answered without a document, or never) cannot be
// reached, and holds nothing back.
//
// The engine calls the dialog hooks, createWindow and the signals
// titleChanged, urlChanged and loadFinished while it is blocked: code run
// from them must not call into a page (from a dialog hook such a call fails at
// once; from the signals it would only wait for its deadline). Connect such
// signals with Qt::QueuedConnection when the slot needs the page.

#include <QString>
#include <QWebEnginePage>
#include <atomic>
#include <functional>
#include <memory>

#include "HtmlDom.h"
#include "PageLoad.h"

class LiveDomSession;

class LiveWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LiveWebPage(QObject* parent = nullptr);
    explicit LiveWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~LiveWebPage() override;

    // Page dialogs, called while the page's script waits for the answer.
    // Unset hooks: alert and confirm go unanswered but confirm counts as OK,
    // a prompt counts as cancelled, a beforeunload question as "leave".
    std::function<void(const QString& text)> OnAlert;
    // The confirmation question is answered true (OK) after the hook ran.
    std::function<void(const QString& text)> OnConfirm;
    // Returns true and sets `answer` to answer the prompt; false cancels it.
    std::function<bool(const QString& text, const QString& defaultValue, QString& answer)> OnPrompt;
    // Returns true to leave the page.
    std::function<bool()> OnBeforeUnload;
    // The page that shows a new window the page opens, or null to refuse it.
    std::function<QWebEnginePage*(QWebEnginePage::WebWindowType type)> OnCreateWindow;

    // Starts loading the address. The shown page counts as loading from here
    // on, before the engine tells of the load.
    void Navigate(const QUrl& url);

    // The document shown now: an IHTMLDocument2 for an HTML document (one
    // that reports itself as loading while a new page is on its way), an
    // object without document interfaces for another kind (XML, SVG), none
    // when the page has no document or nothing answers within
    // DocumentTimeout() (a navigation under way, a busy page).
    std::shared_ptr<IDispatch> Document();

    // How long a document-model call waits for the page (milliseconds).
    int CallTimeout() const;
    void SetCallTimeout(int ms);
    // How long Document() waits before it reports no document.
    int DocumentTimeout() const;
    void SetDocumentTimeout(int ms);

    // How long a page load may take before it is stopped (milliseconds).
    int LoadBound() const;
    void SetLoadBound(int ms);
    // A new page is on its way: a load started and has not ended.
    bool Loading() const;
    // The script of the document shown sent a request of its own
    // (XMLHttpRequest, fetch) within the last `ms` milliseconds. A request
    // made inside a click holds the page until its answer comes, so a silent
    // page may only be waiting for the platform.
    bool SentOwnRequestWithin(int ms) const;

    // Figures: round trips made so far; page objects the program holds; the
    // page-side registry's size (one round trip).
    uint64_t RoundTrips() const;
    size_t LocalReferences() const;
    int PageReferences();

signals:
    // A document-model call, or the wait for the document, got no answer
    // within its deadline: the page is busy or its renderer hangs.
    void CallTimedOut();

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void Init();

    std::shared_ptr<LiveDomSession> session_;
    PageLoad load_;
    // What a new frame document writes to the console as it arrives.
    QString arrivalMark_;
    // When the page's script last sent a request of its own (steady clock,
    // nanoseconds); 0: never. Set wherever the engine tells of the request.
    std::atomic<qint64> ownRequestNs_{0};
};
