// Step 5: reads the course table and opens the first course below the target.

#include "AnsiQt.h"
#include "AnsiText.h"
#include "Main.h"
#include "MessageBox.h"
#include "StepTexts.h"
#include "uGetHtmlElement.h"

namespace {

// The column of a course's studied minutes, and the word its header holds.
constexpr int32_t MinutesColumn = 2;
constexpr char16_t MinutesHeader[] = u"已学学时";
// Put before a course's name, it names the course's link.
constexpr char16_t CourseLinkSpec[] = u"a|innerText|";
// A course whose minutes are not a number counts as done.
constexpr int32_t UnreadableMinutes = 99999;

std::shared_ptr<IDispatch> Item(const std::shared_ptr<IHTMLElementCollection>& items, int32_t index)
{
    return items->item(Variant::FromInt(index), Variant::FromInt(0));
}

} // namespace

void TMainFrm::TmrSelCourseTimer(TTimer* Sender)
{
    const auto doc = StepDocument(Sender);
    if (!doc)
        return;

    // Without a course table (or without a row in it to read) the user is
    // taken to be logged out.
    std::shared_ptr<IHTMLTable> table;
    GetTableByIndex(doc, 4, table);
    const auto rows = table ? table->rows() : nullptr;
    const auto header = rows ? CastTo<IHTMLTableRow>(Item(rows, 0)) : nullptr;
    const auto headerCells = header ? header->cells() : nullptr;
    const auto headerCell =
        headerCells && headerCells->length() > MinutesColumn ? CastTo<IHTMLElement>(Item(headerCells, MinutesColumn))
                                                             : nullptr;
    if (!headerCell) {
        LbLog->setText(FromAnsi(StepTexts().LookingForLogin));
        WaitThen(3, 7);
        return;
    }

    if (headerCell->innerText().find(MinutesHeader) != std::u16string::npos) {
        const int32_t n = rows->length();
        for (int32_t i = 1; i < n; ++i) {
            const auto row = CastTo<IHTMLTableRow>(Item(rows, i));
            if (!row)
                continue;
            // A row too short to hold a name and minutes is no course.
            const auto cells = row->cells();
            if (cells->length() <= MinutesColumn)
                continue;
            const auto nameCell = CastTo<IHTMLElement>(Item(cells, 0));
            const auto minutesCell = CastTo<IHTMLElement>(Item(cells, MinutesColumn));
            if (!nameCell || !minutesCell)
                continue;

            std::string minutesText = WideToAnsi(minutesCell->innerText());
            minutesText = RemoveAll(minutesText, StepTexts().Blank);
            minutesText = RemoveAll(minutesText, StepTexts().Minutes);
            const int32_t minutes = StrToIntDef(minutesText, UnreadableMinutes);
            if (minutes >= SeMinutes->Value())
                continue;

            const std::u16string name = nameCell->innerText();
            std::shared_ptr<IHTMLElement> link;
            FindElemBySpec(doc, WideToAnsi(CourseLinkSpec + name), link);
            if (!link)
                continue;

            CourseMinutes = minutes;
            const auto toStart = [this, minutesText](const std::u16string& courseName) {
                LbLog->setText(FromAnsi(StepTexts().LoadingCourse));
                LbCourse->setText(FromAnsi(WideToAnsi(courseName)));
                LbAllTime->setText(FromAnsi(minutesText));
                WaitThen(3, 6);
            };
            // A page lost under the click shows the name as it was read before.
            SendAction([&link] { link->click(); }, [toStart, name] { toStart(name); });
            toStart(nameCell->innerText());
            return;
        }
    }

    // No course left to choose: the run ends before the box is shown, so no
    // step runs while it is open.
    SbStopClick();
    AppMessageBox(StepTexts().AllCoursesDone);
}
