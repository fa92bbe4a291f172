// The windows that pages of the popup open: each in a plain browser window of
// its own, beside the main window. Such a window shows the page and captures
// its message boxes as every browser of the program does; no step looks at
// it. It closes when its page closes itself or when the user closes it, and
// goes with the main window.

#include "Main.h"

void TMainFrm::PopupNewWindow2(TBrowserControl*& ppDisp, bool& Cancel)
{
    // Owned by the main window, which frees it when it goes; its closing
    // never ends the program.
    TBrowserControl* window = browserFactory_(this);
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
    browser->OnNewWindow2 = [this](TBrowserControl*& ppDisp, bool& Cancel) {
        Guard([&] { PopupNewWindow2(ppDisp, Cancel); });
    };
}
