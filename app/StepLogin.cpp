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
    const auto [loginName, entryLink, exitButton] = FindByIds(doc, {"LblLoginName", "HlnkIn", "BtnExit"});
    if (loginName && entryLink && exitButton) {
        const std::string user = ToAnsi(CbName->currentText());
        if (SameBytesAZ(WideToAnsi(loginName->innerText()), user)) {
            LbName->setText(FromAnsi(user));
            OpenUrl(std::string(PlatformRootUrl) + StepTexts().PlanPage);
            // Straight on to the course study area, unless the run stopped meanwhile.
            if (RunActive())
                TmrUpList->SetEnabled(true);
            return;
        }
        exitButton->click();
    }
    LbLog->setText(FromAnsi(StepTexts().CheckingLogin));
    WaitThen(3, 8);
}

void TMainFrm::TmrLoginTimer(TTimer* Sender)
{
    const auto doc = StepDocument(Sender);
    if (!doc)
        return;
    const auto [nameField, passwordField, loginButton] = FindByIds(doc, {"TxtName", "TxtPw", "BtnLogin_1"});
    if (!nameField || !passwordField || !loginButton) {
        LbLog->setText(FromAnsi(StepTexts().LoadingLoginPage));
        OpenUrl(PlatformRootUrl);
        WaitThen(3, 8);
        return;
    }
    LbLog->setText(FromAnsi(StepTexts().LoggingIn));
    nameField->setAttribute(u"value", FieldValue(CbName->currentText()), 0);
    passwordField->setAttribute(u"value", FieldValue(EdPwd->text()), 0);
    loginButton->click();
    WaitThen(3, 7);
}
