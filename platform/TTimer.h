#pragma once
// A timer with the behaviour the program's steps rely on: created disabled
// with an interval of 1000 ms; enabling starts a fresh interval, and enabling
// a timer that is already enabled changes nothing (it is not restarted).
//
// Each tick runs OnTimer through Guard, which keeps exceptions away from Qt.
// A tick that comes while a document-model call waits for its answer
// (PageCallGuard::Active) is dropped.

#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
public:
    explicit TTimer(QObject* owner = nullptr);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    // How many times the timer went from disabled to enabled.
    unsigned EnableCount() const { return enableCount_; }

    int Interval() const { return timer_.interval(); }
    // An enabled timer starts a fresh interval.
    void SetInterval(int milliseconds);

    // One tick, as the timer gives it when its interval has passed.
    void Tick();

    // The tick's handler; Sender is this timer.
    std::function<void(TTimer* Sender)> OnTimer;
    // Runs the handler for a tick. Unset: an exception is written to the
    // diagnostic output and dropped.
    std::function<void(TTimer* Sender, const std::function<void()>& handler)> Guard;

private:
    QTimer timer_;
    unsigned enableCount_ = 0;
};
