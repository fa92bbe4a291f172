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
    const auto [loginName, entryLink, exitButton] = FindByIds(doc, {"LblLoginName", "HlnkIn", "BtnExit"});
    if (loginName && entryLink && exitButton) {
        const std::string user = ToAnsi(CbName->currentText());
        if (SameBytesAZ(WideToAnsi(loginName->innerText()), user)) {
            LbName->setText(FromAnsi(user));
            // Straight on to the course study area, unless the run stopped meanwhile.
            const auto toStudyArea = [this] {
                if (RunActive())
                    TmrUpList->SetEnabled(true);
            };
            BeforeAction(toStudyArea);
            OpenUrl(std::string(PlatformRootUrl) + StepTexts().PlanPage);
            toStudyArea();
            return;
        }
        // Someone else is logged in.
        BeforeAction(toLogin);
        exitButton->click();
    }
    toLogin();
}

void TMainFrm::TmrLoginTimer(TTimer* Sender)
{
    const auto doc = StepDocument(Sender);
    if (!doc)
        return;
    const auto [nameField, passwordField, loginButton] = FindByIds(doc, {"TxtName", "TxtPw", "BtnLogin_1"});
    if (!nameField || !passwordField || !loginButton) {
        LbLog->setText(FromAnsi(StepTexts().LoadingLoginPage));
        const auto lookAgain = [this] { WaitThen(3, 8); };
        BeforeAction(lookAgain);
        OpenUrl(PlatformRootUrl);
        lookAgain();
        return;
    }
    LbLog->setText(FromAnsi(StepTexts().LoggingIn));
    // Step 7 looks whether the login went through.
    const auto toLoginCheck = [this] { WaitThen(3, 7); };
    BeforeAction(toLoginCheck);
    nameField->setAttribute(u"value", FieldValue(CbName->currentText()), 0);
    passwordField->setAttribute(u"value", FieldValue(EdPwd->text()), 0);
    loginButton->click();
    toLoginCheck();
}
