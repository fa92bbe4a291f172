// Around the run: page messages, the browser tabs and the popup window, the
// tray icon, the draggable study panel and the message panel's buttons.

#include <QMouseEvent>

#include "Main.h"

void TMainFrm::WireWindowChrome()
{
    connect(WB1, &TBrowserControl::TitleChange, this,
            [this](const QString& text) { Guard([&] { WB1TitleChange(text); }); });
    connect(SBtnClose, &QToolButton::clicked, this, [this] { Guard([this] { SBtnCloseClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Guard([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Guard([this] { SpeedButton2Click(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { Guard([this] { SpeedButton3Click(); }); });
    PanStudy->installEventFilter(this);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanStudy) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            Guard([&] { PanStudyMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y()); });
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            Guard([&] { PanStudyMouseMove(mouse->modifiers(), at.x(), at.y()); });
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            Guard([&] { PanStudyMouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y()); });
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainFrm::PageMessageMsg()
{
}

void TMainFrm::WB1TitleChange(const QString& /*Text*/)
{
}

void TMainFrm::WB1NewWindow2(TBrowserControl*& /*ppDisp*/, bool& /*Cancel*/)
{
}

void TMainFrm::PopupTitleChange(const QString& /*Text*/)
{
}

void TMainFrm::SBtnCloseClick()
{
}

void TMainFrm::MinimizeToTray()
{
}

void TMainFrm::FormResize()
{
}

void TMainFrm::PanStudyMouseDown(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/)
{
}

void TMainFrm::PanStudyMouseMove(Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/)
{
}

void TMainFrm::PanStudyMouseUp(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/)
{
}

void TMainFrm::SpeedButton1Click()
{
}

void TMainFrm::SpeedButton2Click()
{
}

void TMainFrm::SpeedButton3Click()
{
}
