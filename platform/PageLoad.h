#pragma once
// Whether a browser is loading a new page in place of the one it shows: from
// the moment a load starts (a navigation, a form sent, a link, a redirect, a
// page's own script, a reload) until it ends. The browser knows this on its
// own side, so nobody has to ask the page.
//
// While a load is under way the shown document counts as loading (Shown), so
// that nothing acts on a page that is about to go. A load that has not ended
// within the bound is given up: OnOverdue stops it, as the browser's Stop
// button would, and the page shown then counts again.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "HtmlDom.h"

class PageLoad : public QObject {
public:
    explicit PageLoad(QObject* parent = nullptr);

    // A load started; the bound runs afresh from here.
    void Started();
    // The load ended: arrived, failed or stopped.
    void Ended();
    bool UnderWay() const { return underWay_; }

    // How long a load may take before it is given up (milliseconds).
    int BoundMs() const { return bound_.interval(); }
    void SetBoundMs(int ms) { bound_.setInterval(ms); }
    // Stops the load that went over the bound. The load counts as ended
    // afterwards whether or not the browser says so.
    std::function<void()> OnOverdue;

    // The browser's document as the program is to see it: while a load is
    // under way an HTML document reports itself as loading.
    std::shared_ptr<IDispatch> Shown(std::shared_ptr<IDispatch> document) const;

private:
    void Overdue();

    QTimer bound_;
    bool underWay_ = false;
};
