// Figures of page access over the live document model on a large page: 1,000
// links, 30 tables, three frames nested in one another. Each call is timed
// cold (the event loop ran before it, as at the start of a timer tick) and as
// the steps make it (right after Document() and IsDocComplete in the same
// tick); beside them, the floor: one script that does the same search through
// the frames in a single round trip. The three are taken in turn, so that all
// see the same load of the machine. Prints figures, asserts nothing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "Cp936.h"
#include "LiveSupport.h"
#include "LiveWebPage.h"
#include "uGetHtmlElement.h"

namespace {

// One level of the page: its links and tables, and the next level in a frame.
QByteArray Level(int level, int firstLink, int links, bool lastLevel)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int t = 0; t < (lastLevel ? 0 : 10); ++t) {
        const QByteArray n = QByteArray::number(level * 10 + t);
        html += "<table id=\"t" + n + "\"><tr><td>course " + n + "</td><td>60</td><td>25</td></tr></table>\n";
    }
    for (int i = 0; i < links; ++i) {
        const QByteArray n = QByteArray::number(firstLink + i);
        const bool target = lastLevel && i == links - 1;
        html += "<a href=\"#l" + n + "\">" + (target ? QByteArray("课程学习区") : "link number " + n) + "</a>\n";
    }
    if (lastLevel)
        html += "<div id=\"divTotalTimeTip\">本次学习 12 分钟</div>\n";
    else
        html += "<iframe src=\"/level" + QByteArray::number(level + 1) + ".html\"></iframe>\n";
    return html + "</body></html>\n";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Lets the event loop run once, so no answer of the previous call is reused.
void Tick()
{
    QCoreApplication::processEvents();
}

struct Series {
    std::vector<double> times;
    uint64_t trips = 0;

    double MedianMs() const { return Median(times); }
    double TripsPerCall() const { return times.empty() ? 0 : static_cast<double>(trips) / times.size(); }
};

// Times `call` after a return to the event loop and `prepare`.
void TimeCall(LiveWebPage& page, Series& series, const std::function<void()>& call,
              const std::function<void()>& prepare)
{
    Tick();
    prepare();
    const uint64_t before = page.RoundTrips();
    QElapsedTimer clock;
    clock.start();
    call();
    series.times.push_back(clock.nsecsElapsed() / 1e6);
    series.trips += page.RoundTrips() - before;
}

// Times one script in a world of its own; its answer ends the wait at once,
// as it does for a live call.
void TimeScript(LiveWebPage& page, Series& series, const QString& script)
{
    Tick();
    QEventLoop loop;
    auto waiting = std::make_shared<QEventLoop*>(&loop);
    QElapsedTimer clock;
    clock.start();
    page.runJavaScript(script, 65, [waiting](const QVariant&) {
        if (*waiting)
            (*waiting)->quit();
        *waiting = nullptr;
    });
    if (*waiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    *waiting = nullptr;
    series.times.push_back(clock.nsecsElapsed() / 1e6);
    series.trips += 1;
}

// Walks the document and its frames depth first, the document before its
// frames, until `visit` returns something other than undefined.
const char* const kWalk = R"JS(
function walk(d, visit) {
  var r = visit(d);
  if (r !== undefined) return r;
  var w = d.defaultView;
  for (var j = 0; w && j < w.length; ++j) {
    var fd = null;
    try { fd = w[j].document; } catch (e) {}
    if (fd) { r = walk(fd, visit); if (r !== undefined) return r; }
  }
  return undefined;
}
)JS";

void Row(LiveWebPage& page, int runs, const char* name, const std::function<void()>& call,
         const std::function<void()>& stepFrame, const QString& floorScript)
{
    Series cold;
    Series inStep;
    Series floor;
    for (int i = 0; i < runs; ++i) {
        TimeCall(page, cold, call, [] {});
        TimeCall(page, inStep, call, stepFrame);
        TimeScript(page, floor, QString::fromLatin1(kWalk) + floorScript);
    }
    std::printf("%-26s %8.3f ms %4.1f trips %8.3f ms %4.1f trips %8.3f ms %6.2fx %6.2fx\n", name, cold.MedianMs(),
                cold.TripsPerCall(), inStep.MedianMs(), inStep.TripsPerCall(), floor.MedianMs(),
                cold.MedianMs() / floor.MedianMs(), inStep.MedianMs() / floor.MedianMs());
}

} // namespace

int main(int argc, char** argv)
{
    PrepareHeadlessEngine();
    QGuiApplication app(argc, argv);

    FixtureServer server;
    server.Put("/level0.html", Level(0, 0, 400, false));
    server.Put("/level1.html", Level(1, 400, 300, false));
    server.Put("/level2.html", Level(2, 700, 200, false));
    server.Put("/level3.html", Level(3, 900, 100, true));

    LiveWebPage page;
    std::shared_ptr<IHTMLDocument2> doc;
    if (!LoadPage(page, server.Url("/level0.html")) || !WaitUntil([&] {
            doc = Supports<IHTMLDocument2>(page.Document());
            return doc && IsDocComplete(doc);
        })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }

    const int runs = 200;
    const std::string spec = "a=innertext=" + Utf8ToAnsi("课程学习区");
    auto stepFrame = [&] {
        doc = Supports<IHTMLDocument2>(page.Document());
        IsDocComplete(doc);
    };

    std::printf("page: 1000 links, 30 tables, 3 frames nested in one another; median of %d calls\n", runs);
    std::printf("cold: after a return to the event loop; in step: after Document() and IsDocComplete in the same tick\n");
    std::printf("%-26s %20s %20s %11s %7s %7s\n", "call", "cold", "in step", "one script", "cold/1", "step/1");
    Row(page, runs, "IsDocComplete", [&] { IsDocComplete(doc); }, stepFrame,
        "walk(document, function (d) { return d.readyState === 'complete' ? undefined : false; }) !== false");
    Row(page, runs, "FindElementById", [&] {
            std::shared_ptr<IHTMLElement> elem;
            FindElementById(doc, "divTotalTimeTip", elem);
        },
        stepFrame, "!!walk(document, function (d) { return d.getElementById('divTotalTimeTip') || undefined; })");
    Row(page, runs, "FindElemBySpec (last link)", [&] {
            std::shared_ptr<IHTMLElement> elem;
            FindElemBySpec(doc, spec, elem);
        },
        stepFrame,
        "!!walk(document, function (d) { var l = d.getElementsByTagName('a');"
        " for (var i = 0; i < l.length; ++i) if (l[i].innerText.toLowerCase() === '\\u8bfe\\u7a0b\\u5b66\\u4e60\\u533a')"
        " return l[i]; return undefined; })");
    Row(page, runs, "GetTableByIndex (4)", [&] {
            std::shared_ptr<IHTMLTable> table;
            GetTableByIndex(doc, 4, table);
        },
        stepFrame,
        "var all = []; walk(document, function (d) { if (d.readyState !== 'complete') return false;"
        " all.push.apply(all, d.getElementsByTagName('table')); return undefined; }); !!all[4]");

    Series tick;
    for (int i = 0; i < runs; ++i) {
        TimeCall(page, tick, [&] {
            auto now = Supports<IHTMLDocument2>(page.Document());
            if (!now || !IsDocComplete(now))
                return;
            std::shared_ptr<IHTMLElement> elem;
            FindElementById(now, "divTotalTimeTip", elem);
            if (elem)
                elem->innerText();
        }, [] {});
    }
    std::printf("%-26s %8.3f ms %4.1f trips  (Document + IsDocComplete + FindElementById + innerText)\n",
                "step-1 tick", tick.MedianMs(), tick.TripsPerCall());

    ClearElemList();
    Tick();
    const int pageBefore = page.PageReferences();
    const size_t localBefore = page.LocalReferences();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10000; ++i) {
        Tick();
        std::shared_ptr<IHTMLElement> elem;
        FindElementById(doc, i % 2 ? "divTotalTimeTip" : "t23", elem);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    Tick();
    std::printf("10000 look-ups in %.1f s: page-side references %d before, %d after; program-side %zu before, %zu after\n",
                seconds, pageBefore, page.PageReferences(), localBefore, page.LocalReferences());
    return 0;
}
