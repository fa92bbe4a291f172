#pragma once
// While the program waits for the browser to answer a document-model call,
// the event loop runs nested inside that call. The program's timers must not
// start a second step handler there: a timer that fires while a call is in
// progress drops its tick, as the original control's timers coalesced.

class PageCallGuard {
public:
    PageCallGuard() { ++depth_; }
    ~PageCallGuard() { --depth_; }
    PageCallGuard(const PageCallGuard&) = delete;
    PageCallGuard& operator=(const PageCallGuard&) = delete;

    // A document-model call is waiting for its answer.
    static bool Active() { return depth_ > 0; }

private:
    static inline int depth_ = 0;
};
