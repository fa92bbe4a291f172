// The windows that pages of the popup open: each in a plain browser window of
// its own, beside the main window. Such a window shows the page and captures
// its message boxes as every browser of the program does; no step looks at
// it. It closes when its page closes itself or when the user closes it, and
// goes with the popup whose pages opened it (the course's end, the close
// button or the next popup) and with the main window.
//
// Every such window keeps its page running at full pace for as long as it is
// open, and nothing in a run needs it. So only a few are open at once; a
// further new window is refused: the page's window.open gets a window that
// the engine closes at once, as it did when every one was refused.

#include "Main.h"

namespace {

// The most windows of the popup's pages open at once. A course page may open
// one for its material or a notice, and that window's page one more; the
// third is room to spare. Each keeps a page running at full pace with its own
// share of the engine's memory, and no step looks at any of them: a page that
// asks for more, once per visit or in a loop, would otherwise gather them for
// the rest of a run of hours.
constexpr int MaxOpenWindows = 3;

// The windows of the popup's pages that are open. A closed one is hidden
// until it is freed, and no longer counts.
int OpenWindows(const TBrowserControl* popup)
{
    int open = 0;
    for (const TBrowserControl* browser : popup->findChildren<TBrowserControl*>(Qt::FindDirectChildrenOnly))
        if (browser->isWindow() && !browser->isHidden())
            ++open;
    return open;
}

} // namespace

void TMainFrm::PopupNewWindow2(TBrowserControl* Sender, TBrowserControl*& ppDisp, bool& Cancel)
{
    // The windows are the popup's, whichever of its pages or of its windows'
    // pages asked.
    TBrowserControl* popup = Sender->isWindow() ? qobject_cast<TBrowserControl*>(Sender->parentWidget()) : Sender;
    if (!popup || OpenWindows(popup) >= MaxOpenWindows) {
        ppDisp = nullptr;
        Cancel = true;
        return;
    }

    // Owned by the popup, which frees it when it goes; its closing never ends
    // the program.
    TBrowserControl* window = browserFactory_(popup);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->resize(size());
    connect(window, &TBrowserControl::TitleChange, window, &QWidget::setWindowTitle);
    WireWindowClosing(window);
    WireOwnWindows(window);
    window->show();

    ppDisp = window;
    Cancel = false;
}

void TMainFrm::WireOwnWindows(TBrowserControl* browser)
{
    browser->OnNewWindow2 = [this, browser](TBrowserControl*& ppDisp, bool& Cancel) {
        Guard([&] { PopupNewWindow2(browser, ppDisp, Cancel); });
    };
}
