#pragma once
// The browser tabs: a tab widget whose tabs are drawn by its owner. The tab
// bar draws each tab's shape and leaves its inside to OnDrawTab.

#include <QTabBar>
#include <QTabWidget>
#include <functional>

class QPainter;

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // Draws the inside of tab `index`: `rect` is in this control's
    // coordinates, `active` tells the tab is the selected one. The painter
    // draws in this control's coordinates too, with the tab bar's font and
    // its background as the brush. Called for every shown tab in the order
    // of their numbers.
    std::function<void(QPainter& painter, int index, const QRect& rect, bool active)> OnDrawTab;
};

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(TPageControl* control);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Room for the logo in front of the caption.
    QSize tabSizeHint(int index) const override;

private:
    TPageControl* control_;
};
