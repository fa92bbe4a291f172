// The browser tabs: the main browser on the first, a window that one of its
// pages opened on the second, each tab captioned with its page's title and
// drawn with the logo; the second with its close button.

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "AnsiQt.h"
#include "Main.h"
#include "PopupBrowser.h"

namespace {

const std::string Dots = "..";

// The blanks after each tab's caption (the second leaves room for the close
// button).
const char* const MainTabTail = "   ";
const char* const PopupTabTail = "      ";

// Frees a popup browser that may still be inside a call of its own engine.
void FreeBrowser(TBrowserControl* browser, QObject* owner)
{
    browser->disconnect(owner);
    browser->hide();
    browser->deleteLater();
}

} // namespace

std::string TruncateTitle(std::string_view text, int n)
{
    if (n <= 2)
        return Dots;
    const auto length = static_cast<size_t>(n);
    if (length >= text.size())
        return std::string(text);
    // Does a double-byte character begin at byte n - 2 (counted from 1)?
    const size_t at = length - 3;
    size_t i = 0;
    while (i < at)
        i += IsLeadByte(text[i]) ? 2 : 1;
    const bool leadAtCut = i == at && IsLeadByte(text[at]);
    return std::string(text.substr(0, leadAtCut ? length - 3 : length - 2)) + Dots;
}

void TMainFrm::WB1TitleChange(const QString& Text)
{
    Pages->setTabText(0, FromAnsi(TruncateTitle(ToAnsi(Text), 40) + MainTabTail));
}

void TMainFrm::PopupTitleChange(const QString& Text)
{
    Pages->setTabText(1, FromAnsi(TruncateTitle(ToAnsi(Text), 40) + PopupTabTail));
}

void TMainFrm::WB1NewWindow2(TBrowserControl*& ppDisp, bool& Cancel)
{
    if (PopupBrowser) {
        TBrowserControl* old = PopupBrowser;
        PopupBrowser = nullptr;
        FreeBrowser(old, this);
    }
    if (!Page2->layout()) {
        auto* layout = new QVBoxLayout(Page2);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    TBrowserControl* popup = browserFactory_(Page2);
    Page2->layout()->addWidget(popup);
    PopupBrowser = popup;
    connect(popup, &TBrowserControl::TitleChange, this,
            [this](const QString& text) { Guard([&] { PopupTitleChange(text); }); });
    WireWindowClosing(popup);
    WireOwnWindows(popup);

    ppDisp = popup;
    Cancel = false;
    Pages->setTabVisible(1, true);
    Pages->setCurrentIndex(1);
}

void TMainFrm::SBtnCloseClick()
{
    Pages->setTabVisible(1, false);
    Pages->setCurrentIndex(0);
    if (PopupBrowser) {
        TBrowserControl* old = PopupBrowser;
        PopupBrowser = nullptr;
        FreeBrowser(old, this);
    }
}

void TMainFrm::WireWindowClosing(TBrowserControl* browser)
{
    // Queued: the browser must not go while its engine is still inside the
    // call that asked for the close.
    connect(
        browser, &TBrowserControl::WindowClosing, this,
        [this, who = QPointer<TBrowserControl>(browser)] { Guard([&] { ApplicationEvents1Message(who); }); },
        Qt::QueuedConnection);
}

void TMainFrm::ApplicationEvents1Message(TBrowserControl* Sender)
{
    if (!Sender)
        return;
    if (Sender == WB1)
        close();
    else if (PopupBrowser && Sender == PopupBrowser)
        SBtnCloseClick();
    else if (Sender->isWindow())
        Sender->close();
}

void TMainFrm::PagesDrawTab(QTabWidget* Control, QPainter& Canvas, int TabIndex, const QRect& Rect, bool Active)
{
    Canvas.fillRect(Rect, Canvas.brush());
    Canvas.drawPixmap(Rect.left() + 4, Rect.top() + 2, ImgWebLogo->pixmap());
    // The caption's top-left corner; the painter places text by its baseline.
    Canvas.drawText(Rect.left() + 20, Rect.top() + 4 + Canvas.fontMetrics().ascent(), Control->tabText(TabIndex));
    if (TabIndex == 1) {
        if (SBtnClose->parentWidget() != Control)
            SBtnClose->setParent(Control);
        SBtnClose->move(Rect.left() + Rect.width() - 24, 1);
        SBtnClose->raise();
    }
    SBtnClose->setVisible(TabIndex == 1 && Active);
}
