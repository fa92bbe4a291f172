#pragma once
// Runs the window's event handlers so that no exception ever reaches Qt: a
// handler that fails ends there and its failure's text is shown in the
// application's error box.
//
// A timer handler that fails while its timer is still enabled fails again on
// the next tick for as long as the page stays as it is. Such a failure is
// shown once: the same text is not shown again for the same timer until the
// timer has had a tick without failure or has been disabled and enabled
// again. And while an error box is open, no second one is stacked on it.

#include <functional>
#include <map>
#include <string>

class TTimer;

class THandlerGuard {
public:
    // A handler of a click, a page event or the window.
    void Run(const std::function<void()>& handler);
    // The handler of one tick of `timer`.
    void Run(TTimer* timer, const std::function<void()>& handler);

private:
    struct TReported {
        std::string Text;
        unsigned EnableCount = 0;
    };
    void Report(const std::string& text);

    std::map<const TTimer*, TReported> reported_;
    bool boxOpen_ = false;
};
