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
    underWay_ = true;
    bound_.start();
}

void PageLoad::Ended()
{
    underWay_ = false;
    bound_.stop();
}

void PageLoad::Overdue()
{
    if (!underWay_)
        return;
    if (OnOverdue)
        OnOverdue();
    Ended();
}

std::shared_ptr<IDispatch> PageLoad::Shown(std::shared_ptr<IDispatch> document) const
{
    if (!underWay_)
        return document;
    if (auto html = Supports<IHTMLDocument2>(document))
        return std::make_shared<LoadingDocument>(std::move(html));
    return document;
}
