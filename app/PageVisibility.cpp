#include "PageVisibility.h"

#include <QEvent>
#include <QObject>
#include <QWebEngineView>

namespace {

// The view tells its page that it is hidden from its hide event (the view's
// own hide, its tab's, its window's, and the minimising of its window); the
// page then reports itself hidden and the engine throttles it. The event is
// kept from the view. Nothing else of the view needs it: the widget is hidden
// before the event is sent.
class TPageVisibilityKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepPageVisible(QWebEngineView* view)
{
    view->installEventFilter(new TPageVisibilityKeeper(view));
    QObject::connect(view, &QWebEngineView::loadStarted, view, [view] {
        if (!view->page()->isVisible())
            view->page()->setVisible(true);
    });
}
