// Figures of the program's browser getting its page back when the renderer
// process fails: from a kill of the renderer, and from the start of an endless
// script loop, to a complete document with the page's element again. The
// document is looked for as the steps look for it, once a second (each look
// waiting up to the model's deadline), and for the bare recovery of a killed
// renderer every 20 ms. Prints figures, asserts nothing.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "LiveSupport.h"
#include "LiveWebPage.h"
#include "RendererRecovery.h"
#include "TWebBrowser.h"
#include "uGetHtmlElement.h"

namespace {

const char* const Page = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p id="mark">课程学习中</p></body></html>)html";

// Whether the browser shows a complete document with the element now.
bool Showing(TWebBrowser& web)
{
    try {
        auto doc = Supports<IHTMLDocument2>(web.Document());
        if (!doc || !IsDocComplete(doc))
            return false;
        std::shared_ptr<IHTMLElement> elem;
        FindElementById(doc, "mark", elem);
        return elem != nullptr;
    } catch (const DomError&) {
        return false;
    }
}

// Milliseconds from now until the browser shows the page again, looked for
// every `everyMs`; -1 past a minute.
qint64 UntilShown(TWebBrowser& web, int everyMs)
{
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!shown)
            shown = Showing(web);
    });
    tick.start(everyMs);
    WaitUntil([&] { return shown; }, 60000);
    return shown ? clock.elapsed() : -1;
}

void Print(const char* what, std::vector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %6lld ms   min %6lld ms   max %6lld ms   (%zu runs)\n", what, ms[ms.size() / 2],
                ms.front(), ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    FixtureServer server;
    server.Put("/course.html", Page);
    TWebBrowser web;
    web.resize(800, 600);
    web.show();
    const int runs = 5;

    std::vector<qint64> death;
    std::vector<qint64> deathSteps;
    for (int i = 0; i < 2 * runs; ++i) {
        web.ResumeRecovery();
        web.Navigate(server.Url("/course.html").toString());
        WaitUntil([&] { return Showing(web); });
        ::kill(static_cast<pid_t>(web.Page()->renderProcessPid()), SIGKILL);
        (i % 2 ? deathSteps : death).push_back(UntilShown(web, i % 2 ? 1000 : 20));
    }

    std::vector<qint64> hang;
    for (int i = 0; i < runs; ++i) {
        web.ResumeRecovery();
        web.Navigate(server.Url("/course.html").toString());
        WaitUntil([&] { return Showing(web); });
        // The page's own script loops from now on.
        web.Page()->runJavaScript("setTimeout(function () { while (true) {} }, 0)");
        hang.push_back(UntilShown(web, 1000));
    }

    Print("renderer killed, to the page shown again", death);
    Print("renderer killed, to the page a step sees again", deathSteps);
    Print("page hung in a script loop, to the page a step sees again", hang);
    return 0;
}
