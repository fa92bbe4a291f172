// Around the run: the wiring of the tabs and the chrome, the message panel
// kept centred, the draggable study panel and the message panel's buttons.

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "Main.h"
#include "VelmoraConfig.h"

void TMainFrm::WireWindowChrome()
{
    connect(WB1, &TBrowserControl::TitleChange, this,
            [this](const QString& text) { Guard([&] { WB1TitleChange(text); }); });
    WB1->OnNewWindow2 = [this](TBrowserControl*& ppDisp, bool& Cancel) {
        Guard([&] { WB1NewWindow2(ppDisp, Cancel); });
    };
    WireWindowClosing(WB1);
    Pages->OnDrawTab = [this](QPainter& painter, int index, const QRect& rect, bool active) {
        Guard([&] { PagesDrawTab(Pages, painter, index, rect, active); });
    };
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
        // Qt gives the second press of a double click as a double click.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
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

void TMainFrm::FormResize()
{
    // Centred on the whole window, frame and caption included, so it sits a
    // little right of and below the middle of the client area.
    const QSize outer = frameGeometry().size();
    PanMsg->move((outer.width() - PanMsg->width()) / 2, (outer.height() - PanMsg->height()) / 2);
}

void TMainFrm::PanStudyMouseDown(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int X, int Y)
{
    Dragging = true;
    DragX = X;
    DragY = Y;
}

void TMainFrm::PanStudyMouseMove(Qt::KeyboardModifiers /*Shift*/, int X, int Y)
{
    if (!Dragging)
        return;
    // The panel stays over the main browser: each axis is judged on its own,
    // and a move past a bound is dropped, not cut short.
    const QRect panel = PanStudy->geometry();
    const int left = Pages->x();
    const int top = Pages->y();
    const int clientWidth = WB1->width();
    const int clientHeight = WB1->height();

    const int newLeft = panel.x() + X - DragX;
    if (newLeft + panel.width() < left + clientWidth && newLeft + panel.width() > left + panel.width() + 5)
        PanStudy->move(newLeft, PanStudy->y());
    const int newTop = panel.y() + Y - DragY;
    if (newTop + panel.height() < top + clientHeight + 25 && newTop + panel.height() > top + panel.height() + 25)
        PanStudy->move(PanStudy->x(), newTop);
}

void TMainFrm::PanStudyMouseUp(Qt::MouseButton /*Button*/, Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/)
{
    Dragging = false;
}

void TMainFrm::SpeedButton1Click()
{
    PanMsg->show();
}

void TMainFrm::SpeedButton2Click()
{
    MemoMsg->clear();
    PanMsg->hide();
}

void TMainFrm::SpeedButton3Click()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(HelpPageUrl)));
}
