#pragma once
// Whether a browser is loading a new page, or a new document into one of
// its frames, in place of what it shows: from the moment a load starts (a
// navigation, a form sent, a link, a redirect, a page's own script, a
// reload) until it ends. The browser knows this on its own side, so nobody
// has to ask the page.
//
// A load of the page as a whole runs from Started to Ended; the frames'
// loads that belong to it end with it. A frame that navigates on its own
// once the page has loaded (a link or a form aimed at its own frame, a
// frame's script that sets its location) loads from FrameStarted until a
// new document arrives in a frame (FrameArrived: its answer, or the page
// that tells of an error). The engine reports no other end of such a load:
// one answered without a document (204, a download) ends at the bound.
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

    // A load of the page started; the bound runs afresh from here.
    void Started();
    // The page's load ended: arrived, failed or stopped. So did every load
    // of its frames.
    void Ended();
    // A frame began to navigate on its own. Within a load of the page it is
    // part of that load; otherwise the bound runs afresh from here.
    void FrameStarted();
    // A new document arrived in a frame.
    void FrameArrived();
    bool UnderWay() const { return pageUnderWay_ || frameUnderWay_; }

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
    bool pageUnderWay_ = false;
    bool frameUnderWay_ = false;
};
