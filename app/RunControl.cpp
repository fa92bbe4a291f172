// Start and Pause, the hand-over from one step to the next through the wait
// timer, and the frame in which steps 2 to 8 wait for a complete page.

#include <utility>

#include "AnsiQt.h"
#include "Main.h"
#include "MessageBox.h"
#include "PopupBrowser.h"
#include "VelmoraConfig.h"
#include "uGetHtmlElement.h"

namespace {

struct TRunTexts {
    std::string NoUser = Utf8ToAnsi("请输入用户名！");
    std::string NoPassword = Utf8ToAnsi("请输入密码！");
    std::string Starting = Utf8ToAnsi("正在初始化 ...");
};

const TRunTexts& Texts()
{
    static const TRunTexts texts;
    return texts;
}

} // namespace

bool TMainFrm::RunActive() const
{
    // isVisibleTo, not isVisible: the run's state must not depend on whether
    // the window itself is shown (minimised to the tray, or never shown).
    return PanStudy->isVisibleTo(this);
}

void TMainFrm::SbRunClick()
{
    OpenFilledInPassword();
    if (CbName->currentText().isEmpty()) {
        AppMessageBox(Texts().NoUser);
        CbName->setFocus();
        return;
    }
    if (EdPwd->text().isEmpty()) {
        AppMessageBox(Texts().NoPassword);
        EdPwd->setFocus();
        return;
    }
    SaveSettings();

    CbName->setEnabled(false);
    EdPwd->setEnabled(false);
    SbRun->setEnabled(false);
    SeMinutes->setEnabled(false);
    LbHour->setText(QString::number(SeMinutes->Value()));
    const QString none = QStringLiteral("--");
    LbName->setText(none);
    LbCourse->setText(none);
    LbAllTime->setText(none);
    LbThisTime->setText(none);
    LbLog->setText(FromAnsi(Texts().Starting));
    PanStudy->show();
    // A browser that gave up on a failing renderer in the run before tries again.
    WB1->ResumeRecovery();
    if (PopupBrowser)
        PopupBrowser->ResumeRecovery();
    OpenUrl(PlatformRootUrl);
    StudyCountdown = 0;
    TmrStudy->SetEnabled(true);
}

void TMainFrm::SbStopClick()
{
    PanStudy->hide();
    CbName->setEnabled(true);
    EdPwd->setEnabled(true);
    SbRun->setEnabled(true);
    SeMinutes->setEnabled(true);
    DisableTimers();
}

void TMainFrm::DisableTimers()
{
    for (int step = 1; step <= 8; ++step)
        StepTimer(step)->SetEnabled(false);
    TmrWait->SetEnabled(false);
}

void TMainFrm::WaitThen(int32_t ticks, int32_t step)
{
    // A stop that came while the step was acting is final.
    if (!RunActive())
        return;
    WaitTicks = ticks;
    NextStep = step;
    TmrWait->SetEnabled(true);
}

void TMainFrm::TmrWaitTimer(TTimer* Sender)
{
    --WaitTicks;
    if (WaitTicks >= 1) {
        LbCount->setText(QString::number(WaitTicks));
        return;
    }
    Sender->SetEnabled(false);
    LbCount->setText(QString());
    if (TTimer* next = StepTimer(NextStep))
        next->SetEnabled(true);
}

TTimer* TMainFrm::StepTimer(int32_t step) const
{
    switch (step) {
    case 1: return TmrStudy;
    case 2: return TmrUpdate;
    case 3: return TmrUpList;
    case 4: return TmrUpList2;
    case 5: return TmrSelCourse;
    case 6: return TmrBegin;
    case 7: return TmrStudyCenter;
    case 8: return TmrLogin;
    default: return nullptr;
    }
}

std::shared_ptr<IHTMLDocument2> TMainFrm::StepDocument(TTimer* Sender)
{
    auto doc = Supports<IHTMLDocument2>(WB1->Document());
    if (!IsDocComplete(doc))
        return nullptr;
    Sender->SetEnabled(false);
    return doc;
}

void TMainFrm::SendAction(const std::function<void()>& action, std::function<void()> handOver)
{
    actionHandOver_ = std::move(handOver);
    actionReturned_ = false;
    action();
    actionReturned_ = true;
}

bool TMainFrm::StepEnabled() const
{
    for (int step = 1; step <= 8; ++step)
        if (StepTimer(step)->Enabled())
            return true;
    return TmrWait->Enabled();
}

void TMainFrm::RunStepTick(TTimer* Sender, const std::function<void()>& handler)
{
    actionHandOver_ = nullptr;
    try {
        handler();
        actionHandOver_ = nullptr;
    } catch (const OleSysError& e) {
        const std::function<void()> handOver = std::exchange(actionHandOver_, nullptr);
        if (e.Code() != RPC_E_DISCONNECTED && e.Code() != RPC_E_TIMEOUT)
            throw;
        // A step that handed over already is not run twice.
        if (StepEnabled() || Sender == TmrWait)
            return;
        // An action that returned reached the page; one whose answer was
        // late or lost may have; one that never reached it did nothing.
        const bool notReached = dynamic_cast<const PageNotReachedError*>(&e) != nullptr;
        const bool mayHaveActed = handOver && (actionReturned_ || !notReached);
        // Whatever the action did, the page's own state decides what comes
        // next, as after any action. The hand-over keeps a stop that came
        // inside the step final.
        if (mayHaveActed)
            handOver();
        else if (RunActive())
            Sender->SetEnabled(true);
    }
}
