#pragma once
// The program is left alone for hours, mostly minimised into the notification
// area or with the other browser tab shown. Its pages must run on as if they
// were in front of the user: many training platforms stop counting study time
// when their page is hidden, and the engine throttles the timers of a hidden
// page down to once a second, later to once a minute.

class QWebEngineView;

// Keeps the page that `view` shows, now and after any setPage, visible to
// itself for as long as the view lives, whether the view is shown or not:
// document.visibilityState stays "visible" and no visibilitychange to
// "hidden" is fired. What the user sees does not change.
void KeepPageVisible(QWebEngineView* view);
