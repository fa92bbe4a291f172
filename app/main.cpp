// The program block: the application, its title, the main window, the loop.

#include <QApplication>

#include "Appearance.h"
#include "Main.h"
#include "MessageBox.h"
#include "PlaceholderBrowser.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(AppTitle);
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setWindowIcon(ProgramIcon());
    RegisterFontSubstitutes();

    TMainFrm window([](QWidget* parent) { return new TPlaceholderBrowser(parent); });
    window.show();
    QApplication::exec();
    return 0;
}
