// Page access over the live document model, on real pages in the browser
// engine: the same shapes the in-memory tests use, plus what only a real
// browser brings (frames of other origins, pages that keep loading, page
// dialogs inside a call, navigations, hung pages, a dying renderer).

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cp936.h"
#include "LiveDomSession.h"
#include "LiveSupport.h"
#include "LiveWebPage.h"
#include "uGetHtmlElement.h"

namespace {

QString Q(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string U(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

std::string IdOf(const std::shared_ptr<IHTMLElement>& elem)
{
    if (!elem)
        return "(none)";
    return WideToAnsi(elem->getAttribute(u"id", 0).AsString());
}

std::string IdOf(const std::shared_ptr<IHTMLTable>& table)
{
    return IdOf(std::dynamic_pointer_cast<IHTMLElement>(table));
}

// The result code a call fails with; S_OK when it does not fail.
HRESULT CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OleSysError& e) {
        return e.Code();
    }
    return S_OK;
}

// How a call failed: "not reached" (nothing of it reached the page), "late"
// (no answer in time), "lost" (the renderer went while it was out), "failed"
// (anything else); "done" when it did not fail.
std::string FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PageNotReachedError&) {
        return "not reached";
    } catch (const OleSysError& e) {
        return e.Code() == RPC_E_TIMEOUT ? "late" : e.Code() == RPC_E_DISCONNECTED ? "lost" : "failed";
    }
    return "done";
}

// Waits until `done` holds; a page that is changing meanwhile may fail a
// look-up, which counts as not yet.
bool Eventually(const std::function<bool()>& done)
{
    return WaitUntil([&] {
        try {
            return done();
        } catch (const DomError&) {
            return false;
        }
    });
}

// Runs the event loop for a while, as the program's idle time would.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class LiveDom : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = std::make_unique<LiveWebPage>();
        page->OnAlert = [this](const QString& text) { messages.push_back(text); };
    }

    void TearDown() override
    {
        ClearElemList();
        page.reset();
    }

    std::shared_ptr<IHTMLDocument2> Doc() { return Supports<IHTMLDocument2>(page->Document()); }

    // The page's document once it and its reachable frames are complete.
    std::shared_ptr<IHTMLDocument2> CompleteDoc()
    {
        std::shared_ptr<IHTMLDocument2> doc;
        EXPECT_TRUE(Eventually([&] {
            doc = Doc();
            return doc && IsDocComplete(doc);
        }));
        return doc;
    }

    std::shared_ptr<IHTMLDocument2> Open(const QString& path)
    {
        EXPECT_TRUE(LoadPage(*page, server.Url(path)));
        return CompleteDoc();
    }

    // Starts loading the page and gives its document once the element `id`
    // is on it, complete or not.
    std::shared_ptr<IHTMLDocument2> Showing(const QString& path, const std::string& id)
    {
        page->load(server.Url(path));
        std::shared_ptr<IHTMLDocument2> doc;
        EXPECT_TRUE(Eventually([&] {
            doc = Doc();
            return doc && ById(doc, id);
        }));
        return doc;
    }

    std::shared_ptr<IHTMLElement> ById(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& id)
    {
        std::shared_ptr<IHTMLElement> elem;
        FindElementById(doc, id, elem);
        return elem;
    }

    std::shared_ptr<IHTMLElement> BySpec(const std::shared_ptr<IHTMLDocument2>& doc, const std::string& spec)
    {
        std::shared_ptr<IHTMLElement> elem;
        FindElemBySpec(doc, spec, elem);
        return elem;
    }

    // "/send.html": a form that posts ("send") and a link ("go") to pages of
    // their own, each with the element "arrived".
    void PutActionPages()
    {
        server.Put("/send.html", "<!DOCTYPE html><html><body>"
                                 "<form method='post' action='/posted.html'><input name='n' value='1'>"
                                 "<input id='send' type='submit' value='send'></form>"
                                 "<a id='go' href='/linked.html'>go</a></body></html>");
        server.Put("/posted.html", "<!DOCTYPE html><html><body><p id='arrived'>posted</p></body></html>");
        server.Put("/linked.html", "<!DOCTYPE html><html><body><p id='arrived'>linked</p></body></html>");
    }
    static QString AnswerTo(const char* id)
    {
        return QString::fromLatin1(id) == "send" ? "/posted.html" : "/linked.html";
    }

    // Opens `path` and clicks the element `id` there while the answer for
    // `next` (a page with the element "arrived") is held for 2 s, as a loaded
    // platform would: the action is carried out at once, its answer comes
    // late. The engine tells of the load a moment after the click. From then
    // until the answer comes, the old document is still shown, and it must
    // count as loading however often a step looks at it. Gives the document
    // once the answer has arrived and the page is complete.
    std::shared_ptr<IHTMLDocument2> ClickWithAnswerHeld(const QString& path, const char* id, const QString& next)
    {
        auto doc = Open(path);
        if (!doc)
            return nullptr;
        server.Hold(next);
        ById(doc, id)->click();
        QTimer::singleShot(2000, [&] { server.Release(next); });
        EXPECT_TRUE(WaitUntil([&] { return page->Loading(); }, 1000));

        int looks = 0;
        bool completeMeanwhile = false;
        Eventually([&] {
            auto shown = Doc();
            if (shown && ById(shown, "arrived"))
                return true;
            ++looks;
            completeMeanwhile = completeMeanwhile || IsDocComplete(shown);
            return false;
        });
        EXPECT_GT(looks, 5);
        EXPECT_FALSE(completeMeanwhile);

        auto arrived = CompleteDoc();
        EXPECT_TRUE(arrived && ById(arrived, "arrived"));
        return arrived;
    }

    // The text of an element as the page's own script sees it.
    QString PageText(const QString& id)
    {
        return RunPageScript(*page, QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
    }

    FixtureServer server{QStringLiteral(VELMORA_FIXTURES)};
    std::unique_ptr<LiveWebPage> page;
    std::vector<QString> messages;
};

TEST_F(LiveDom, NoDocumentBeforeAnythingIsLoaded)
{
    EXPECT_EQ(page->Document(), nullptr);
    EXPECT_FALSE(IsDocComplete(nullptr));
}

// Three tables on the page and four in its frame: the page's own first.
TEST_F(LiveDom, TablesAreCountedThroughFrames)
{
    auto doc = Open("/tables.html");
    ASSERT_TRUE(doc);

    struct Case {
        int index;
        std::string id;
    };
    for (const Case& c : {Case{0, "t1"}, Case{2, "t3"}, Case{3, "f1"}, Case{4, "f2"}, Case{6, "f4"}, Case{7, "(none)"}}) {
        std::shared_ptr<IHTMLTable> table;
        GetTableByIndex(doc, c.index, table);
        EXPECT_EQ(IdOf(table), c.id) << "index " << c.index;
    }
    EXPECT_EQ(ElemList->size(), 7u);

    // Rows and cells of the course-table shape; only tables and rows offer
    // their interfaces.
    std::shared_ptr<IHTMLTable> table;
    GetTableByIndex(doc, 1, table);
    auto rows = table->rows();
    ASSERT_EQ(rows->length(), 2);
    auto header = CastTo<IHTMLTableRow>(rows->item(Variant::FromInt(0), Variant::FromInt(0)));
    ASSERT_TRUE(header);
    auto cells = header->cells();
    ASSERT_EQ(cells->length(), 3);
    auto cell = CastTo<IHTMLElement>(cells->item(Variant::FromInt(2), Variant::FromInt(0)));
    EXPECT_EQ(Q(cell->innerText()), QStringLiteral("已学学时"));
    EXPECT_FALSE(Supports<IHTMLTable>(cells->item(Variant::FromInt(2), Variant::FromInt(0))));
    EXPECT_FALSE(Supports<IHTMLTableRow>(cells->item(Variant::FromInt(2), Variant::FromInt(0))));
    auto course = CastTo<IHTMLTableRow>(rows->item(Variant::FromInt(1), Variant::FromInt(0)));
    auto minutes = CastTo<IHTMLElement>(course->cells()->item(Variant::FromInt(2), Variant::FromInt(0)));
    EXPECT_EQ(minutes->innerText(), u"25");

    // The frame navigates: its old table is gone, never another document's.
    std::shared_ptr<IHTMLTable> frameTable;
    GetTableByIndex(doc, 4, frameTable);
    RunPageScript(*page, "document.getElementById('fr').src = 'route-hit.html'");
    ASSERT_TRUE(Eventually([&] {
        auto now = Doc();
        return now && IsDocComplete(now) && IdOf(ById(now, "hit")) == "hit";
    }));
    EXPECT_EQ(CodeOf([&] { frameTable->rows(); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { std::dynamic_pointer_cast<IHTMLElement>(frameTable)->innerText(); }), RPC_E_DISCONNECTED);
}

// Frame 0 is of another origin (holds "hit" too), frame 1 holds a frame with
// "hit", frame 2 holds "hit" itself.
TEST_F(LiveDom, FrameDescentSkipsOtherOriginsAndGoesDepthFirst)
{
    auto doc = Open("/route.html");
    ASSERT_TRUE(doc);

    auto frames = doc->frames();
    ASSERT_EQ(frames->length(), 3);
    auto crossOrigin = Supports<IHTMLWindow2>(frames->item(Variant::FromInt(0)).AsObject());
    ASSERT_TRUE(crossOrigin);
    EXPECT_EQ(crossOrigin->QueryBrowser(), nullptr);
    auto outer = Supports<IHTMLWindow2>(frames->item(Variant::FromInt(1)).AsObject());
    auto outerDoc = Supports<IHTMLDocument2>(outer->QueryBrowser()->Document());
    ASSERT_TRUE(outerDoc);
    EXPECT_EQ(outerDoc->readyState(), u"complete");
    EXPECT_EQ(CodeOf([&] { frames->item(Variant::FromInt(3)); }), E_INVALIDARG);

    auto hit = ById(doc, "hit");
    EXPECT_EQ(hit->innerText(), u"nested hit");
    EXPECT_EQ(IdOf(ById(doc, "top")), "top");
    std::shared_ptr<IHTMLElement> elem = hit;
    FindElementById(doc, "nothing", elem);
    EXPECT_EQ(elem, nullptr);

    // Element specs: the visible text in code page 936, equal or containing;
    // an integer attribute compared as its decimal text.
    const std::string study = Utf8ToAnsi("课程学习区");
    EXPECT_EQ(IdOf(BySpec(doc, "a=innertext=" + study)), "studyExact");
    EXPECT_EQ(IdOf(BySpec(doc, "A|innerText|" + study)), "study");
    EXPECT_EQ(IdOf(BySpec(doc, "p|innertext|hit")), "hit");
    EXPECT_EQ(BySpec(doc, "p|innertext|cross"), nullptr);
    auto seven = BySpec(doc, "a=tabindex=7");
    EXPECT_EQ(IdOf(seven), "seven");
    EXPECT_EQ(seven->getAttribute(u"tabIndex", 0).Type(), VarType::Integer);
}

TEST_F(LiveDom, NonHtmlDocumentsOfferNoDocumentInterface)
{
    ASSERT_TRUE(LoadPage(*page, server.Url("/xmlframe.html")));
    auto doc = Doc();
    ASSERT_TRUE(doc);
    EXPECT_EQ(IdOf(ById(doc, "here")), "here");
    try {
        IsDocComplete(doc);
        ADD_FAILURE() << "an XML frame must not pass";
    } catch (const IntfCastError& e) {
        EXPECT_STREQ(e.what(), "Interface not supported");
    }

    ASSERT_TRUE(LoadPage(*page, server.Url("/data.xml")));
    std::shared_ptr<IDispatch> top;
    ASSERT_TRUE(Eventually([&] { return (top = page->Document()) != nullptr; }));
    EXPECT_FALSE(Supports<IHTMLDocument2>(top));
}

// A page whose picture is still on the way, and a page whose frame shows its
// first empty document while its own address is on the way.
TEST_F(LiveDom, PagesStillLoadingAreNotComplete)
{
    server.Hold("/held.png");
    auto doc = Showing("/loading.html", "early");
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->readyState(), u"complete");
    EXPECT_FALSE(IsDocComplete(doc));
    std::shared_ptr<IHTMLTable> table;
    GetTableByIndex(doc, 0, table);
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(ElemList->empty());
    EXPECT_EQ(IdOf(ById(doc, "own")), "own");  // searched as it is now
    server.Release("/held.png");
    doc = CompleteDoc();
    GetTableByIndex(doc, 0, table);
    EXPECT_EQ(IdOf(table), "own");

    // The engine counts the frame's load as the page's: the page is loading
    // as a whole until the frame's answer comes.
    server.Hold("/tables4.html");
    page->load(server.Url("/lateframe.html"));
    ASSERT_TRUE(Eventually([&] {
        doc = Doc();
        return doc && doc->frames()->length() == 1;
    }));
    EXPECT_NE(doc->readyState(), u"complete");
    auto frameDoc = Supports<IHTMLDocument2>(
        Supports<IHTMLWindow2>(doc->frames()->item(Variant::FromInt(0)).AsObject())->QueryBrowser()->Document());
    ASSERT_TRUE(frameDoc);
    EXPECT_NE(frameDoc->readyState(), u"complete");
    EXPECT_FALSE(IsDocComplete(doc));
    GetTableByIndex(doc, 1, table);
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(ElemList->empty());
    server.Release("/tables4.html");
    doc = CompleteDoc();
    GetTableByIndex(doc, 4, table);
    EXPECT_EQ(IdOf(table), "f4");
}

// A loaded server carries a form or a link out at once but answers late.
// Meanwhile the browser still shows the page the action was made on: that
// page must not count as complete, or a step would make the action again.
TEST_F(LiveDom, APageReplacedByOneOnItsWayIsNotComplete)
{
    PutActionPages();
    for (const char* id : {"send", "go"}) {
        SCOPED_TRACE(id);
        const QString next = AnswerTo(id);
        auto arrived = ClickWithAnswerHeld("/send.html", id, next);
        ASSERT_TRUE(arrived);
        EXPECT_EQ(page->url().path(), next);
    }
}

// A load that gets no answer at all is stopped after the bound; the page
// shown then counts as complete again, and the late answer changes nothing.
TEST_F(LiveDom, ALoadWithoutAnAnswerIsStoppedAfterTheBound)
{
    page->SetLoadBound(1500);
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    server.Hold("/never.html");
    page->Navigate(server.Url("/never.html"));
    EXPECT_TRUE(page->Loading());
    EXPECT_FALSE(IsDocComplete(Doc()));

    ASSERT_TRUE(WaitUntil([&] { return !page->Loading(); }, 10000));
    doc = Doc();
    EXPECT_TRUE(IsDocComplete(doc));
    EXPECT_EQ(IdOf(ById(doc, "BtnAdd")), "BtnAdd");

    server.Release("/never.html");
    Idle(500);
    doc = CompleteDoc();
    EXPECT_EQ(IdOf(ById(doc, "BtnAdd")), "BtnAdd");
}

// A frame of a loaded page navigates on its own (a link or a form aimed at
// its own frame) and its answer comes late. The engine tells of no load of
// the page meanwhile, and the frame still shows its old document, complete;
// a step acting on it would send the form again.
TEST_F(LiveDom, AFrameOnItsWayToANewDocumentIsLoading)
{
    PutActionPages();
    server.Put("/framed.html", "<!DOCTYPE html><html><body><p id='top'>top</p>"
                               "<iframe id='f' src='/send.html'></iframe></body></html>");
    for (const char* id : {"send", "go"}) {
        SCOPED_TRACE(id);
        auto arrived = ClickWithAnswerHeld("/framed.html", id, AnswerTo(id));
        ASSERT_TRUE(arrived);
        EXPECT_EQ(IdOf(ById(arrived, "top")), "top");
        EXPECT_EQ(ById(arrived, id), nullptr) << "the frame's old document is gone";
    }
}

// A frame's navigation that is never answered is stopped after the bound,
// as a page's is: the frame keeps its document, and the page counts again.
TEST_F(LiveDom, AFrameNavigationWithoutAnAnswerIsStoppedAfterTheBound)
{
    page->SetLoadBound(1500);
    server.Put("/framed.html", "<!DOCTYPE html><html><body><p id='top'>top</p>"
                               "<iframe id='f' src='/inner.html'></iframe></body></html>");
    server.Put("/inner.html", "<!DOCTYPE html><html><body><a id='go' href='/never.html'>go</a></body></html>");
    server.Put("/never.html", "<!DOCTYPE html><html><body><p id='late'>late</p></body></html>");
    auto doc = Open("/framed.html");
    ASSERT_TRUE(doc);
    server.Hold("/never.html");
    ById(doc, "go")->click();
    ASSERT_TRUE(WaitUntil([&] { return page->Loading(); }, 1000));
    EXPECT_FALSE(IsDocComplete(Doc()));

    ASSERT_TRUE(WaitUntil([&] { return !page->Loading(); }, 10000));
    doc = Doc();
    EXPECT_TRUE(IsDocComplete(doc));
    EXPECT_EQ(IdOf(ById(doc, "go")), "go");

    server.Release("/never.html");
    Idle(500);
    doc = CompleteDoc();
    EXPECT_EQ(IdOf(ById(doc, "go")), "go");
    EXPECT_EQ(ById(doc, "late"), nullptr);
}

// A frame that never gets a document of its own stays on its first, empty
// one: its address answered "204 No Content" (a tracking frame), or never
// (a widget from a host that does not answer; the page's load is stopped at
// the bound). Once nothing is loading, that frame holds the page back no
// more, and yields nothing.
TEST_F(LiveDom, AFrameThatGetsNoDocumentHoldsNothingBack)
{
    page->SetLoadBound(1500);
    server.PutNoContent("/track");
    server.Put("/tracked.html", "<!DOCTYPE html><html><body><p id='top'>tracked</p>"
                                "<iframe src='/track'></iframe><table id='t'><tr><td>1</td></tr></table>"
                                "</body></html>");
    server.Put("/widget.html", "<!DOCTYPE html><html><body><p id='late'>late</p></body></html>");
    server.Put("/hosting.html", "<!DOCTYPE html><html><body><p id='top'>hosting</p>"
                                "<iframe src='/widget.html'></iframe><table id='t'><tr><td>1</td></tr></table>"
                                "</body></html>");

    ASSERT_TRUE(LoadPage(*page, server.Url("/tracked.html")));
    auto doc = Doc();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(IsDocComplete(doc)) << "complete as soon as the page has loaded";
    EXPECT_EQ(IdOf(ById(doc, "top")), "top");
    std::shared_ptr<IHTMLTable> table;
    GetTableByIndex(doc, 0, table);
    EXPECT_EQ(IdOf(table), "t");

    server.Hold("/widget.html");
    page->Navigate(server.Url("/hosting.html"));
    ASSERT_TRUE(WaitUntil([&] { return !page->Loading(); }, 10000));
    doc = Doc();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(IsDocComplete(doc)) << "complete once the load is stopped";
    EXPECT_EQ(IdOf(ById(doc, "top")), "top");
    EXPECT_EQ(ById(doc, "late"), nullptr);
    GetTableByIndex(doc, 0, table);
    EXPECT_EQ(IdOf(table), "t");
    server.Release("/widget.html");
}

TEST_F(LiveDom, PageMessagesArriveBeforeTheCallReturns)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);

    bool inCall = false;
    std::vector<bool> duringCall;
    page->OnAlert = [&](const QString& text) {
        messages.push_back(text);
        duringCall.push_back(inCall);
    };
    auto login = ById(doc, "BtnLogin_1");
    inCall = true;
    login->click();
    inCall = false;
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("密码不正确")});
    EXPECT_EQ(duringCall, std::vector<bool>{true});
    EXPECT_EQ(PageText("log"), QStringLiteral("after alert;"));

    // A confirmation is answered OK; an unanswered prompt counts as cancelled.
    std::vector<QString> questions;
    page->OnConfirm = [&](const QString& text) { questions.push_back(text); };
    ById(doc, "BtnConfirm")->click();
    ById(doc, "BtnPrompt")->click();
    EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("sure?")});
    EXPECT_EQ(PageText("log"), QStringLiteral("after alert;confirm=true;prompt=null;"));

    // A hook that calls into the page fails at once instead of waiting for
    // the engine it blocks.
    page->SetCallTimeout(60000);
    HRESULT inHook = S_OK;
    page->OnAlert = [&](const QString&) { inHook = CodeOf([&] { ById(doc, "lnk"); }); };
    login->click();
    EXPECT_EQ(inHook, RPC_E_CANTCALLOUT_ININPUTSYNCCALL);

    // The deadline stands still while a hook waits for its user.
    page->SetCallTimeout(200);
    page->OnAlert = [&](const QString&) { Idle(600); };
    EXPECT_EQ(CodeOf([&] { login->click(); }), S_OK);

    // An exception of the page reaches the caller as such.
    try {
        ById(doc, "FileIn")->setAttribute(u"value", Variant::FromString(u"x"), 0);
        ADD_FAILURE() << "a file field takes no value";
    } catch (const OleSysError& e) {
        EXPECT_EQ(e.Code(), DISP_E_EXCEPTION);
        EXPECT_STRNE(e.what(), "");
    }
}

TEST_F(LiveDom, FillingAFieldReplacesWhatTheUserTyped)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    RunPageScript(*page, "document.getElementById('TxtName').value = 'typed by the user'");

    auto name = ById(doc, "TxtName");
    name->setAttribute(u"value", Variant::FromString(u"alice"), 0);
    EXPECT_EQ(name->getAttribute(u"value", 0).AsString(), u"alice");
    EXPECT_EQ(RunPageScript(*page, "document.getElementById('TxtName').value").toString(), QStringLiteral("alice"));
    EXPECT_EQ(PageText("events"), QStringLiteral("input=1 change=1"));

    auto password = ById(doc, "TxtPw");
    password->setAttribute(u"VALUE", Variant::FromString(u"s3cret"), 0);
    EXPECT_EQ(password->getAttribute(u"value", 0).AsString(), u"s3cret");

    // Other names set the attribute.
    auto link = ById(doc, "lnk");
    link->setAttribute(u"title", Variant::FromString(u"hint"), 0);
    EXPECT_EQ(RunPageScript(*page, "document.getElementById('lnk').getAttribute('title')").toString(),
              QStringLiteral("hint"));
}

TEST_F(LiveDom, AttributesComeTypedAndRegardlessOfCase)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);

    struct Case {
        std::string id;
        std::u16string name;
        VarType type;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"lnk", u"innerText", VarType::String, u"Link Text"},
        {"lnk", u"INNERTEXT", VarType::String, u"Link Text"},
        {"lnk", u"data-n", VarType::String, u"42"},
        {"lnk", u"TabIndex", VarType::Integer, u"3"},
        {"lnk", u"onclick", VarType::String, u"return false"},
        {"lnk", u"no-such-attribute", VarType::Null, u""},
        {"Chk", u"checked", VarType::Boolean, u""},
        {"Num", u"valueAsNumber", VarType::Double, u""},
        {"Num", u"value", VarType::String, u"2.5"},
    };
    for (const Case& c : cases) {
        const Variant v = ById(doc, c.id)->getAttribute(c.name, 0);
        EXPECT_EQ(v.Type(), c.type) << c.id << " " << WideToAnsi(c.name);
        if (c.type == VarType::String) {
            EXPECT_EQ(v.AsString(), c.text);
        } else if (c.type == VarType::Integer) {
            EXPECT_EQ(std::to_string(v.AsInt()), WideToAnsi(c.text));
        }
    }
    EXPECT_TRUE(ById(doc, "Chk")->getAttribute(u"checked", 0).AsBool());
    EXPECT_DOUBLE_EQ(ById(doc, "Num")->getAttribute(u"valueasnumber", 0).AsDouble(), 2.5);

    EXPECT_EQ(doc->Invoke(u"getelementbyid", {Variant::FromString(u"nothing")}).Type(), VarType::Empty);
    EXPECT_THROW(doc->Invoke(u"GetElementsByName", {Variant::FromString(u"x")}), MethodNotSupportedError);
}

// Ids, tags and texts from the user or a page travel as data.
TEST_F(LiveDom, TextsAreLookedUpAsDataAndRunNothing)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    const QString evil = QStringLiteral("x\"); alert(1); (\"' \\\\ </script><script>alert(2)</script> ${alert(3)} ")
                         + QChar(0x2028) + QStringLiteral("')+alert(4)+('");
    const std::string evilAnsi = WideToAnsi(U(evil));

    EXPECT_EQ(BySpec(doc, "a=innertext=" + evilAnsi), nullptr);
    EXPECT_EQ(BySpec(doc, evilAnsi + "|innertext|x"), nullptr);
    EXPECT_EQ(ById(doc, evilAnsi), nullptr);
    auto name = ById(doc, "TxtName");
    name->setAttribute(u"value", Variant::FromString(U(evil)), 0);
    EXPECT_EQ(Q(name->getAttribute(u"value", 0).AsString()), evil);
    EXPECT_EQ(Q(name->getAttribute(U(evil), 0).AsString()), QString());

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PageText("log"), QString());
    EXPECT_EQ(RunPageScript(*page, "document.querySelectorAll('script').length").toInt(), 1);
}

TEST_F(LiveDom, PageScriptsNeitherSeeNorBendTheHelper)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(ById(doc, "lnk"));
    EXPECT_EQ(RunPageScript(*page, "typeof window.__velmoraDom").toString(), QStringLiteral("undefined"));

    RunPageScript(*page, "Element.prototype.getAttribute = function () { return 'bent'; };"
                         "Object.defineProperty(HTMLElement.prototype, 'innerText', { get: function () { return 'bent'; } });"
                         "document.getElementById = function () { return null; };"
                         "JSON.parse = function () { return {}; };");
    auto link = ById(doc, "lnk");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->getAttribute(u"data-n", 0).AsString(), u"42");
    EXPECT_EQ(link->innerText(), u"Link Text");
}

TEST_F(LiveDom, AnswersFollowThePageAfterMutationsAndTicks)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);

    // A click changes the page: the next look-up of the same step sees it.
    EXPECT_EQ(ById(doc, "added"), nullptr);
    ById(doc, "BtnAdd")->click();
    EXPECT_EQ(IdOf(ById(doc, "added")), "added");

    // A member of a collection read before and after the page changed it
    // between two ticks.
    auto links = CastTo<IHTMLElementCollection>(doc->all()->tags(Variant::FromString(u"a")));
    auto link = CastTo<IHTMLElement>(links->item(Variant::FromInt(0), Variant::FromInt(0)));
    EXPECT_EQ(link->getAttribute(u"innertext", 0).AsString(), u"Link Text");
    RunPageScript(*page, "document.getElementById('lnk').textContent = 'Changed'");
    EXPECT_EQ(link->getAttribute(u"innertext", 0).AsString(), u"Changed");
    EXPECT_EQ(IdOf(BySpec(doc, "a=innertext=changed")), "lnk");
}

TEST_F(LiveDom, NewWindowsGoToThePageTheHookGives)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    auto popup = std::make_unique<LiveWebPage>();
    int asked = 0;
    page->OnCreateWindow = [&](QWebEnginePage::WebWindowType) {
        ++asked;
        return popup.get();
    };
    ById(doc, "BtnOpen")->click();
    std::shared_ptr<IHTMLElement> end;
    ASSERT_TRUE(Eventually([&] {
        auto popupDoc = Supports<IHTMLDocument2>(popup->Document());
        if (!popupDoc || !IsDocComplete(popupDoc))
            return false;
        FindElementById(popupDoc, "btnEnd", end);
        return end != nullptr;
    }));
    EXPECT_EQ(asked, 1);
}

TEST_F(LiveDom, ReferencesOutlivingANavigationFailCleanly)
{
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    auto link = ById(doc, "lnk");

    // The next page arrives in two parts: shown, but still loading.
    server.HoldRest("/stream.html");
    auto next = Showing("/stream.html", "early");
    ASSERT_TRUE(next);
    EXPECT_FALSE(IsDocComplete(next));
    EXPECT_EQ(ById(next, "late"), nullptr);

    EXPECT_EQ(CodeOf([&] { link->click(); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { link->getAttribute(u"id", 0); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { doc->readyState(); }), RPC_E_DISCONNECTED);
    EXPECT_EQ(CodeOf([&] { ById(doc, "early"); }), RPC_E_DISCONNECTED);

    server.Release("/stream.html");
    next = CompleteDoc();
    EXPECT_EQ(IdOf(ById(next, "late")), "late");
}

// A click that fails says whether it may have reached the page: the program
// makes it again only when it certainly did not.
TEST_F(LiveDom, AFailedClickSaysWhetherItReachedThePage)
{
    // The page has moved on between the look-up and the click: before the
    // new page was asked anything, and after.
    auto doc = Open("/form.html");
    ASSERT_TRUE(doc);
    auto add = ById(doc, "BtnAdd");
    ASSERT_TRUE(LoadPage(*page, server.Url("/busy.html")));
    EXPECT_EQ(FailureOf([&] { add->click(); }), "not reached");
    auto next = CompleteDoc();
    ASSERT_TRUE(next);
    EXPECT_EQ(FailureOf([&] { add->click(); }), "not reached");
    EXPECT_EQ(ById(next, "added"), nullptr);

    // A click whose handler outlives the deadline was made all the same.
    auto slow = ById(next, "BtnSlow");
    ASSERT_TRUE(slow);
    page->SetCallTimeout(300);
    EXPECT_EQ(FailureOf([&] { slow->click(); }), "late");
    page->SetCallTimeout(5000);
    EXPECT_TRUE(Eventually([&] { return PageText("mark") == "clicked"; }));
}

TEST_F(LiveDom, AHungPageFailsWithinTheBoundAndRecovers)
{
    auto doc = Open("/busy.html");
    ASSERT_TRUE(doc);
    page->SetCallTimeout(300);
    page->SetDocumentTimeout(300);
    page->runJavaScript("busy(2000)");
    EXPECT_EQ(CodeOf([&] { ById(doc, "mark"); }), RPC_E_TIMEOUT);
    EXPECT_EQ(page->Document(), nullptr);

    // The late answers of the calls that gave up land harmlessly.
    page->SetCallTimeout(5000);
    ASSERT_TRUE(Eventually([&] {
        auto now = Doc();
        return now && IdOf(ById(now, "mark")) == "mark";
    }));
    EXPECT_EQ(IdOf(ById(doc, "mark")), "mark");
}

TEST_F(LiveDom, ARendererThatDiesEndsTheWait)
{
    auto doc = Open("/busy.html");
    ASSERT_TRUE(doc);
    page->SetCallTimeout(60000);
    page->runJavaScript("busy(60000)");
    const qint64 pid = page->renderProcessPid();
    ASSERT_GT(pid, 0);
    QTimer::singleShot(300, [pid] { ::kill(static_cast<pid_t>(pid), SIGKILL); });
    EXPECT_EQ(FailureOf([&] { ById(doc, "mark"); }), "lost");
    EXPECT_EQ(page->Document(), nullptr);
    // Asked once the renderer is gone, a call goes nowhere.
    EXPECT_EQ(FailureOf([&] { ById(doc, "mark"); }), "not reached");

    doc = Open("/busy.html");
    ASSERT_TRUE(doc);
    EXPECT_EQ(IdOf(ById(doc, "mark")), "mark");
}

TEST_F(LiveDom, LookUpsLeaveNoReferencesBehind)
{
    Open("/route.html");
    // Each round the page puts a new element in place of an old one, as pages
    // that redraw their texts do.
    auto round = [&] {
        RunPageScript(*page, "var p = document.getElementById('top'); p.replaceWith(p.cloneNode(true))");
        auto doc = Doc();
        ASSERT_TRUE(doc && IsDocComplete(doc));
        ASSERT_TRUE(ById(doc, "top"));
        ASSERT_TRUE(ById(doc, "hit"));
        ASSERT_TRUE(BySpec(doc, "a=innertext=seven"));
        std::shared_ptr<IHTMLTable> table;
        GetTableByIndex(doc, 0, table);
        ClearElemList();
    };
    round();
    Idle(0);
    const int pageBefore = page->PageReferences();
    const size_t localBefore = page->LocalReferences();
    for (int i = 0; i < 200; ++i)
        round();
    Idle(0);
    EXPECT_EQ(page->PageReferences(), pageBefore);
    EXPECT_EQ(page->LocalReferences(), localBefore);
}

} // namespace
