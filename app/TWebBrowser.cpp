#include "TWebBrowser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "AnsiQt.h"
#include "LiveWebPage.h"
#include "Main.h"
#include "PageVisibility.h"
#include "RendererRecovery.h"

void CapturePageMessage(const QString& text)
{
    PageMessage = ToAnsi(text);
    if (!MainFrm)
        return;
    QEvent message(static_cast<QEvent::Type>(WM_PAGEMESSAGE));
    QCoreApplication::sendEvent(MainFrm, &message);
}

TWebBrowser::TWebBrowser(QWidget* parent, QWebEngineProfile* profile) : TBrowserControl(parent)
{
    view_ = new QWebEngineView(this);
    KeepPageVisible(view_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    recovery_ = new TRendererRecovery(this);
    MakePage(profile ? profile : QWebEngineProfile::defaultProfile());
}

TWebBrowser::~TWebBrowser()
{
    // The page goes before the view that shows it.
    delete page_;
    page_ = nullptr;
}

void TWebBrowser::MakePage(QWebEngineProfile* profile)
{
    LiveWebPage* old = page_;
    page_ = new LiveWebPage(profile, this);
    page_->OnAlert = [](const QString& text) { CapturePageMessage(text); };
    page_->OnConfirm = [](const QString& text) { CapturePageMessage(text); };
    page_->OnPrompt = [](const QString& text, const QString&, QString&) {
        CapturePageMessage(text);
        return false;
    };
    page_->OnBeforeUnload = [] { return true; };
    page_->OnCreateWindow = [this](QWebEnginePage::WebWindowType) -> QWebEnginePage* { return NewWindowPage(); };
    connect(page_, &QWebEnginePage::titleChanged, this, &TBrowserControl::TitleChange);
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &TBrowserControl::WindowClosing);
    view_->setPage(page_);
    recovery_->Watch(page_);
    delete old;
}

LiveWebPage* TWebBrowser::NewWindowPage()
{
    if (!OnNewWindow2)
        return nullptr;
    TBrowserControl* target = nullptr;
    bool cancel = false;
    OnNewWindow2(target, cancel);
    auto* web = qobject_cast<TWebBrowser*>(target);
    if (cancel || !web)
        return nullptr;
    // The engine hands a new window only to a page of the same profile.
    if (web->page_->profile() != page_->profile())
        web->MakePage(page_->profile());
    return web->page_;
}

std::shared_ptr<IDispatch> TWebBrowser::Document()
{
    return page_->Document();
}

void TWebBrowser::Navigate(const QString& url)
{
    recovery_->Sent(QUrl(url));
    page_->Navigate(QUrl(url));
}

void TWebBrowser::ResumeRecovery()
{
    recovery_->Reset();
}
