// Step 1: watches the study time of the running course and ends the course.

#include <QPointer>
#include <cstdint>

#include "AnsiQt.h"
#include "AnsiText.h"
#include "Main.h"
#include "PopupBrowser.h"
#include "StepTexts.h"
#include "uGetHtmlElement.h"

namespace {

// Ticks without a change of the reading before the course is ended.
constexpr int32_t StallTicks = 180;

// Looks the id up in the browser's document once that is an HTML document
// complete with its frames; false while it is not (none yet, not HTML, or
// still loading), and nothing is looked up then.
bool FindOnCompletePage(TBrowserControl& browser, const char* id, std::shared_ptr<IHTMLElement>& elem)
{
    const auto doc = Supports<IHTMLDocument2>(browser.Document());
    if (!IsDocComplete(doc))
        return false;
    FindElementById(doc, id, elem);
    return true;
}

// Whether the popup's page offers the course's end button. A course window
// may close itself (its page's own end button) while a call on its page
// waits for the answer; the popup is then freed or replaced, and the call
// fails because its page is gone. Such a popup counts as one without the
// button. Any other failure is the step's.
bool PopupOffersEndButton(TBrowserControl* popup)
{
    const QPointer<TBrowserControl> watched = popup;
    const auto gone = [&] { return !watched || PopupBrowser != watched; };
    try {
        std::shared_ptr<IHTMLElement> endButton;
        const bool found = FindOnCompletePage(*popup, "btnEnd", endButton) && endButton;
        return found && !gone();
    } catch (const DomError&) {
        if (gone())
            return false;
        throw;
    }
}

} // namespace

void TMainFrm::TmrStudyTimer(TTimer* Sender)
{
    // A course window on the shown second tab that offers its end button.
    if (Pages->currentWidget() == Page2 && PopupBrowser && PopupOffersEndButton(PopupBrowser))
        StudyCountdown = 0;

    std::shared_ptr<IHTMLElement> timeTip;
    if (FindOnCompletePage(*WB1, "divTotalTimeTip", timeTip)) {
        if (!timeTip) {
            StudyCountdown = 0;
        } else {
            std::string text = WideToAnsi(timeTip->innerText());
            const TStepTexts& words = StepTexts();
            for (const std::string* word : {&words.Blank, &words.FullWidthColon, &words.TimeTipLabel, &words.Minutes})
                text = RemoveAll(text, *word);
            LbThisTime->setText(FromAnsi(text));
            const int32_t reading = StrToIntDef(text, 0);
            if (reading != PageMinutes) {
                PageMinutes = reading;
                StudyCountdown = StallTicks;
            }
            // Summed wide: a page may report any 32-bit number.
            if (int64_t{reading} + CourseMinutes >= SeMinutes->Value())
                StudyCountdown = 0;
        }
    }

    --StudyCountdown;
    if (StudyCountdown > 0) {
        LbCount->setText(QString::number(StudyCountdown));
        return;
    }
    Sender->SetEnabled(false);
    if (Pages->currentWidget() == Page2)
        SBtnCloseClick();
    LbLog->setText(FromAnsi(StepTexts().EndingCourse));
    WaitThen(3, 2);
}
