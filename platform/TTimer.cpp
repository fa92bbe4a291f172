/*
 * Wraps a QTimer whose timeout calls Tick, which drops ticks during a pending document-model call
 * and runs OnTimer through Guard or a local catch-all.
 */
#include "TTimer.h"

#include <QtDebug>
#include <exception>

#include "PageCallGuard.h"

TTimer::TTimer(QObject* owner) : QObject(owner)
{
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void TTimer::SetEnabled(bool enabled)
{
    // An enabled timer that is enabled again returns here, so it is neither restarted nor counted
    // in EnableCount.
    if (enabled == Enabled())
        return;
    if (enabled) {
        ++enableCount_;
        timer_.start();
    } else {
        timer_.stop();
    }
}

void TTimer::SetInterval(int milliseconds)
{
    timer_.setInterval(milliseconds);
    // QTimer::start on an active timer restarts it, so the new interval counts from now.
    if (Enabled())
        timer_.start();
}

void TTimer::Tick()
{
    if (PageCallGuard::Active() || !OnTimer)
        return;
    const std::function<void()> handler = [this] { OnTimer(this); };
    if (Guard) {
        Guard(this, handler);
        return;
    }
    try {
        handler();
    } catch (const std::exception& e) {
        qWarning("Timer handler failed: %s", e.what());
    } catch (...) {
        qWarning("Timer handler failed");
    }
}
