#pragma once
// The program is left alone for hours, mostly minimised into the notification
// area or with the other browser tab shown. Its pages must run on as if they
// were in front of the user: many training platforms stop counting study time
// when their page is hidden, and the engine throttles the timers of a hidden
// page down to once a second, later to once a minute.

#include <QByteArray>

class QWebEngineView;

// The engine's switches that keep pages at full pace, added to those that
// QTWEBENGINE_CHROMIUM_FLAGS already holds (which the engine joins with the
// program's arguments). Without them the engine still throttles the timers of
// a frame from another origin that it takes for hidden, as it does in a
// window opened while the program is in the notification area. To be called
// before the first page is made: the engine reads its switches once.
void AddFullPaceEngineSwitches();
// The flags with the switches of AddFullPaceEngineSwitches added, each once.
QByteArray WithFullPaceSwitches(const QByteArray& flags);

// Keeps the page that `view` shows, now and after any setPage, visible to
// itself for as long as the view lives, whether the view is shown or not:
// document.visibilityState stays "visible" and no visibilitychange to
// "hidden" is fired. What the user sees does not change.
void KeepPageVisible(QWebEngineView* view);
