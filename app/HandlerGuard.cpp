#include "HandlerGuard.h"

#include <exception>
#include <optional>

#include "MessageBox.h"
#include "TTimer.h"

namespace {

// The failure's text, or nothing when the handler ran through.
std::optional<std::string> Failure(const std::function<void()>& handler)
{
    try {
        handler();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("Unknown exception");
    }
}

} // namespace

void THandlerGuard::Run(const std::function<void()>& handler)
{
    if (auto text = Failure(handler))
        Report(*text);
}

void THandlerGuard::Run(TTimer* timer, const std::function<void()>& handler)
{
    auto text = Failure(handler);
    if (!text) {
        reported_.erase(timer);
        return;
    }
    if (!timer->Enabled()) {
        // The handler stopped its timer before it failed: nothing repeats.
        reported_.erase(timer);
        Report(*text);
        return;
    }
    const auto it = reported_.find(timer);
    if (it != reported_.end() && it->second.Text == *text && it->second.EnableCount == timer->EnableCount())
        return;
    if (boxOpen_)
        return;
    reported_[timer] = {*text, timer->EnableCount()};
    Report(*text);
}

void THandlerGuard::Report(const std::string& text)
{
    if (boxOpen_)
        return;
    boxOpen_ = true;
    try {
        AppErrorBox(text);
    } catch (...) {
        // Nothing may leave a handler, not even a failing box.
    }
    boxOpen_ = false;
}
