// The program block: the application, its title, the main window, the loop.

#include <QApplication>

#include "Appearance.h"
#include "Main.h"
#include "MessageBox.h"
#include "PageVisibility.h"
#include "TWebBrowser.h"

int main(int argc, char* argv[])
{
    // The web engine shares its drawing context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    AddFullPaceEngineSwitches();
    QApplication application(argc, argv);
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setWindowIcon(ProgramIcon());
    RegisterFontSubstitutes();

    {
        TMainFrm window([](QWidget* parent) { return new TWebBrowser(parent); });
        window.show();
        QApplication::exec();
    }
    PageMessage.clear();
    return 0;
}
