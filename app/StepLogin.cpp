// Steps 7 and 8: checks who is logged in, and logs the user in.

#include <array>

#include "AnsiQt.h"
#include "AnsiText.h"
#include "Main.h"
#include "StepTexts.h"
#include "VelmoraConfig.h"
#include "uGetHtmlElement.h"

namespace {

// What a form field receives: the 8-bit text as the page's UTF-16 text.
Variant FieldValue(const QString& text)
{
    return Variant::FromString(AnsiToWide(ToAnsi(text)));
}

// The elements bearing the three ids, in this order, all looked up before
// any of them is tested.
std::array<std::shared_ptr<IHTMLElement>, 3> FindByIds(const std::shared_ptr<IHTMLDocument2>& doc,
                                                       const std::array<const char*, 3>& ids)
{
    std::array<std::shared_ptr<IHTMLElement>, 3> elems;
    for (size_t i = 0; i < ids.size(); ++i)
        FindElementById(doc, ids[i], elems[i]);
    return elems;
}

bool AllFound(const std::array<std::shared_ptr<IHTMLElement>, 3>& elems)
{
    return elems[0] && elems[1] && elems[2];
}

// The box the platform shows a logged-in user: the login name, the entry
// link and the exit button; and the login form: name, password, button.
constexpr std::array<const char*, 3> LoginBoxIds = {"LblLoginName", "HlnkIn", "BtnExit"};
constexpr std::array<const char*, 3> LoginFormIds = {"TxtName", "TxtPw", "BtnLogin_1"};

} // namespace

void TMainFrm::TmrStudyCenterTimer(TTimer* Sender)
{
    const auto doc = StepDocument(Sender);
    if (!doc)
        return;
    const auto toLogin = [this] {
        LbLog->setText(FromAnsi(StepTexts().CheckingLogin));
        WaitThen(3, 8);
    };
    const auto box = FindByIds(doc, LoginBoxIds);
    if (AllFound(box)) {
        const auto& [loginName, entryLink, exitButton] = box;
        const std::string user = ToAnsi(CbName->currentText());
        if (SameBytesAZ(WideToAnsi(loginName->innerText()), user)) {
            LbName->setText(FromAnsi(user));
            // Straight on to the course study area, unless the run stopped meanwhile.
            const auto toStudyArea = [this] {
                if (RunActive())
                    TmrUpList->SetEnabled(true);
            };
            SendAction([this] { OpenUrl(std::string(PlatformRootUrl) + StepTexts().PlanPage); }, toStudyArea);
            toStudyArea();
            return;
        }
        // Someone else is logged in.
        SendAction([&exitButton] { exitButton->click(); }, toLogin);
    }
    toLogin();
}

void TMainFrm::TmrLoginTimer(TTimer* Sender)
{
    const auto doc = StepDocument(Sender);
    if (!doc)
        return;
    const auto form = FindByIds(doc, LoginFormIds);
    if (!AllFound(form)) {
        // Someone is logged in (after a step before found a page it did not
        // expect, say): step 7 sees who. Reopening the start page would only
        // show the same box again, and the run would never move on.
        if (AllFound(FindByIds(doc, LoginBoxIds))) {
            LbLog->setText(FromAnsi(StepTexts().CheckingLogin));
            WaitThen(3, 7);
            return;
        }
        LbLog->setText(FromAnsi(StepTexts().LoadingLoginPage));
        const auto lookAgain = [this] { WaitThen(3, 8); };
        SendAction([this] { OpenUrl(PlatformRootUrl); }, lookAgain);
        lookAgain();
        return;
    }
    const auto& [nameField, passwordField, loginButton] = form;
    LbLog->setText(FromAnsi(StepTexts().LoggingIn));
    // Step 7 looks whether the login went through.
    const auto toLoginCheck = [this] { WaitThen(3, 7); };
    // Filling in the form and its submission are one action: while the
    // click has not reached the page, nobody was logged in.
    SendAction(
        [&] {
            nameField->setAttribute(u"value", FieldValue(CbName->currentText()), 0);
            passwordField->setAttribute(u"value", FieldValue(EdPwd->text()), 0);
            loginButton->click();
        },
        toLoginCheck);
    toLoginCheck();
}
