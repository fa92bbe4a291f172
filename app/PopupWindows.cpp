// The windows that pages of the popup open: each in a plain browser window of
// its own, beside the main window. Such a window shows the page and captures
// its message boxes as every browser of the program does; no step looks at
// it. It closes when its page closes itself or when the user closes it, and
// goes with the popup whose pages opened it (the course's end, the close
// button or the next popup) and with the main window.

#include "Main.h"

void TMainFrm::PopupNewWindow2(TBrowserControl* Sender, TBrowserControl*& ppDisp, bool& Cancel)
{
    // The windows are the popup's, whichever of its pages or of its windows'
    // pages asked.
    TBrowserControl* popup = Sender->isWindow() ? qobject_cast<TBrowserControl*>(Sender->parentWidget()) : Sender;
    if (!popup) {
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
