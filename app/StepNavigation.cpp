// Steps 2, 3, 4 and 6: the course's end button, the course study area, the
// study task list and the course's start button.

#include <functional>

#include "AnsiQt.h"
#include "Main.h"
#include "StepTexts.h"
#include "uGetHtmlElement.h"

namespace {

using TLookUp = std::function<void(const std::shared_ptr<IHTMLDocument2>& doc, std::shared_ptr<IHTMLElement>& elem)>;

TLookUp ById(const char* id)
{
    return [id](const std::shared_ptr<IHTMLDocument2>& doc, std::shared_ptr<IHTMLElement>& elem) {
        FindElementById(doc, id, elem);
    };
}

TLookUp BySpec(std::string spec)
{
    return [spec](const std::shared_ptr<IHTMLDocument2>& doc, std::shared_ptr<IHTMLElement>& elem) {
        FindElemBySpec(doc, spec, elem);
    };
}

// What a step does once it has acted: told whether there was anything to click.
using THandOver = std::function<void(TMainFrm& frm, bool clicked)>;

// Once the main page is complete: looks the element up, clicks it when it is
// there, and hands over whether there was one or not. Nothing while the page
// is not complete.
void ClickThenHandOver(TMainFrm& frm, TTimer* Sender, const TLookUp& lookUp, const THandOver& handOver)
{
    const auto doc = frm.StepDocument(Sender);
    if (!doc)
        return;
    std::shared_ptr<IHTMLElement> elem;
    lookUp(doc, elem);
    if (elem)
        frm.SendAction([&elem] { elem->click(); }, [&frm, handOver] { handOver(frm, true); });
    handOver(frm, elem != nullptr);
}

// Steps 2 to 4: the click when there is something to click, then the progress
// line and the next step whether there was or not.
void PassThrough(TMainFrm& frm, TTimer* Sender, const TLookUp& lookUp, const std::string& line, int32_t next)
{
    ClickThenHandOver(frm, Sender, lookUp, [line, next](TMainFrm& frm, bool) {
        frm.LbLog->setText(FromAnsi(line));
        frm.WaitThen(3, next);
    });
}

} // namespace

void TMainFrm::TmrUpdateTimer(TTimer* Sender)
{
    PassThrough(*this, Sender, ById("btnEnd"), StepTexts().UpdatingList, 3);
}

void TMainFrm::TmrUpListTimer(TTimer* Sender)
{
    PassThrough(*this, Sender, BySpec(StepTexts().CourseStudyArea), StepTexts().OpeningArea, 4);
}

void TMainFrm::TmrUpList2Timer(TTimer* Sender)
{
    PassThrough(*this, Sender, BySpec(StepTexts().StudyTaskList), StepTexts().ChoosingCourse, 5);
}

void TMainFrm::TmrBeginTimer(TTimer* Sender)
{
    ClickThenHandOver(*this, Sender, ById("btnStart"), [](TMainFrm& frm, bool started) {
        // Without a start button step 1 ends the attempt at once and the
        // cycle comes back to the choice of a course.
        frm.StudyCountdown = started ? 180 : 0;
        frm.LbLog->setText(FromAnsi(started ? StepTexts().Studying : StepTexts().ChooseAgain));
        frm.WaitThen(3, 1);
    });
}
