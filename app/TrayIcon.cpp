// Minimised, the program waits in the notification area: its icon there, the
// window and its taskbar entry hidden, until a click on the icon.

#include "AnsiQt.h"
#include "Main.h"

void TMainFrm::MinimizeToTray()
{
    // Without a notification area the window stays an ordinary minimised
    // window: hidden, there would be no way to bring it back.
    if (!TrayAvailable || !TrayAvailable())
        return;
    // The user's name and the caption, as much as the tip holds (63 bytes;
    // the cut may leave half a character).
    TrayTip = (ToAnsi(LbName->text()) + ToAnsi(windowTitle())).substr(0, 63);
    if (!TrayIcon) {
        TrayIcon = new QSystemTrayIcon(windowIcon(), this);
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { Guard([&] { TrayIconMsg(reason); }); });
    }
    TrayIcon->setToolTip(FromAnsi(TrayTip));
    TrayIcon->show();
    hide();
}

void TMainFrm::TrayIconMsg(QSystemTrayIcon::ActivationReason reason)
{
    // The left button's release (Trigger) or the right one's (Context).
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
        return;
    if (TrayIcon)
        TrayIcon->hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
