#include "PageControl.h"

#include <QPainter>
#include <QStyleOptionTab>

namespace {

// The inside of a tab, within the frame its shape draws.
constexpr int FrameWidth = 2;
// Where the caption begins, and the gap after it.
constexpr int CaptionLeft = 20;
constexpr int CaptionRightGap = 4;

} // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new TPageTabBar(this));
}

TPageTabBar::TPageTabBar(TPageControl* control) : QTabBar(control), control_(control)
{
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
}

QSize TPageTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    const int wanted = CaptionLeft + fontMetrics().horizontalAdvance(tabText(index)) + CaptionRightGap + 2 * FrameWidth;
    size.setWidth(std::max(size.width(), wanted));
    return size;
}

void TPageTabBar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // The shapes without their captions, the selected one last (it overlaps
    // its neighbours).
    const auto drawShape = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);
    };
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i) && i != currentIndex())
            drawShape(i);
    if (currentIndex() >= 0 && isTabVisible(currentIndex()))
        drawShape(currentIndex());
    if (!control_->OnDrawTab)
        return;
    // The owner draws in the page control's coordinates.
    painter.translate(-pos());
    painter.setFont(font());
    painter.setBrush(palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const QRect inside = tabRect(i).adjusted(FrameWidth, FrameWidth, -FrameWidth, 0).translated(pos());
        painter.save();
        control_->OnDrawTab(painter, i, inside, i == currentIndex());
        painter.restore();
    }
}
