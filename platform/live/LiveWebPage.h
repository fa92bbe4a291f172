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
// The engine calls the dialog hooks, createWindow and the signals
// titleChanged, urlChanged and loadFinished while it is blocked: code run
// from them must not call into a page (from a dialog hook such a call fails at
// once; from the signals it would only wait for its deadline). Connect such
// signals with Qt::QueuedConnection when the slot needs the page.

#include <QString>
#include <QWebEnginePage>
#include <functional>
#include <memory>

#include "HtmlDom.h"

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

    // The document shown now: an IHTMLDocument2 for an HTML document, an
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
};
