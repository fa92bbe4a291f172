/*
 * Tracks with two flags and one single-shot timer whether a page or a frame load is under way;
 * starting a load restarts the timer, and the end of that load stops it. If the timer fires first,
 * OnOverdue is called and the load counts as ended. Meanwhile Shown wraps an HTML document in
 * LoadingDocument.
 */
#include "PageLoad.h"

#include "LoadingDocument.h"

namespace {

constexpr int DefaultBoundMs = 60000;

} // namespace

PageLoad::PageLoad(QObject* parent) : QObject(parent)
{
    bound_.setSingleShot(true);
    bound_.setInterval(DefaultBoundMs);
    connect(&bound_, &QTimer::timeout, this, [this] { Overdue(); });
}

void PageLoad::Started()
{
    pageUnderWay_ = true;
    bound_.start();
}

void PageLoad::Ended()
{
    pageUnderWay_ = false;
    frameUnderWay_ = false;
    bound_.stop();
}

void PageLoad::FrameStarted()
{
    // A frame starting within a page load neither sets its own flag nor restarts the bound.
    if (pageUnderWay_)
        return;
    frameUnderWay_ = true;
    bound_.start();
}

void PageLoad::FrameArrived()
{
    if (!frameUnderWay_)
        return;
    frameUnderWay_ = false;
    if (!pageUnderWay_)
        bound_.stop();
}

void PageLoad::Overdue()
{
    if (!UnderWay())
        return;
    if (OnOverdue)
        OnOverdue();
    // Cleared after the callback, so the load ends even if the browser never reports it.
    Ended();
}

std::shared_ptr<IDispatch> PageLoad::Shown(std::shared_ptr<IDispatch> document) const
{
    if (!UnderWay())
        return document;
    if (auto html = Supports<IHTMLDocument2>(document))
        return std::make_shared<LoadingDocument>(std::move(html));
    return document;
}
