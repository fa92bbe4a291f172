#include "PageVisibility.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QWebEngineView>
#include <QtGlobal>

namespace {

// Without it the engine throttles the timers of a frame from another origin
// that it takes for hidden, though its page is visible: it does so for the
// frames of a page that has never been drawn.
const char* const FullPaceSwitches[] = {"--disable-background-timer-throttling"};

// The view tells its page that it is hidden from its hide event (the view's
// own hide, its tab's, its window's, and the minimising of its window); the
// page then reports itself hidden and the engine throttles it. The event is
// kept from the view. Nothing else of the view needs it: the widget is hidden
// before the event is sent, and the engine's own drawing surface inside the
// view still gets its hide event and stops drawing.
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
    // A page whose view has not been shown yet (a window that a page opens
    // while the program is in the notification area) starts hidden; it is
    // made visible as soon as it starts loading, before its document exists.
    QObject::connect(view, &QWebEngineView::loadStarted, view, [view] {
        if (!view->page()->isVisible())
            view->page()->setVisible(true);
    });
}

QByteArray WithFullPaceSwitches(const QByteArray& flags)
{
    QByteArray result = flags.trimmed();
    const QList<QByteArray> present = result.simplified().split(' ');
    for (const char* flag : FullPaceSwitches) {
        if (present.contains(flag))
            continue;
        if (!result.isEmpty())
            result += ' ';
        result += flag;
    }
    return result;
}

void AddFullPaceEngineSwitches()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", WithFullPaceSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}
