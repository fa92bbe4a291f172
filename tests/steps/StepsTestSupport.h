#pragma once
// The main window on the in-memory platform: its steps driven tick by tick,
// the boxes recorded, and a loop that runs a whole run.

#include <QStringList>
#include <exception>
#include <memory>
#include <ostream>

#include "AppTestSupport.h"
#include "MemPlatform.h"
#include "VelmoraConfig.h"

// How a page call of a step fails for want of an answer.
enum class Loss {
    Late,          // no answer within the deadline: it may have been carried out
    RendererGone,  // the renderer ended while it was out: it may have been carried out
    NotReached,    // it never reached the page (the page had moved on): nothing was done
};

inline const char* NameOf(Loss loss)
{
    switch (loss) {
    case Loss::Late: return "Late";
    case Loss::RendererGone: return "RendererGone";
    case Loss::NotReached: return "NotReached";
    }
    return "";
}

inline void PrintTo(Loss loss, std::ostream* os)
{
    *os << NameOf(loss);
}

// What the call throws.
inline std::exception_ptr ErrorOf(Loss loss)
{
    if (loss == Loss::NotReached)
        return std::make_exception_ptr(PageNotReachedError());
    return std::make_exception_ptr(OleSysError(loss == Loss::Late ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED));
}

class StepsTest : public MainFrmTest {
protected:
    // A new main window whose browser shows the platform's pages, with the
    // user "zhang" registered and entered in the login bar.
    TMainFrm& OpenOnPlatform(int minutes = 60)
    {
        frm_.reset();
        web_ = nullptr;
        TMainFrmOptions options;
        options.SettingsFolder = folder_.path();
        options.PasswordKeyFile = KeyFile().toStdString();
        frm_ = std::make_unique<TMainFrm>(
            [this](QWidget* parent) -> TBrowserControl* {
                // The first browser is the main one; popups show no page of the platform.
                if (web_)
                    return new TFakeBrowser(parent);
                web_ = new TPlatformBrowser(Site, parent);
                browser_ = web_;
                return web_;
            },
            options);
        Site.AddUser(u"zhang", u"pw-secret");
        Enter("zhang", "pw-secret", minutes);
        return *frm_;
    }

    // Start, with the start page loaded and step 1 held back: the test then
    // shows the page it wants and fires the step it tests.
    TMainFrm& Started(int minutes = 60)
    {
        TMainFrm& frm = OpenOnPlatform(minutes);
        frm.SbRunClick();
        frm.TmrStudy->SetEnabled(false);
        Site.Advance();
        return frm;
    }

    // A new platform, and nothing recorded yet: for a test that makes
    // several runs, each on a site of its own.
    void Afresh()
    {
        Site = TMemPlatform(PlatformRootUrl);
        Fired.clear();
        Lines.clear();
        Messages.clear();
        Errors.clear();
    }

    // Shows a page of the test's own in the main browser.
    std::shared_ptr<MemDocument> Show(std::shared_ptr<MemDocument> page)
    {
        web_->Doc = page;
        return page;
    }

    // One tick of the step's timer, enabled for it.
    void Fire(int step)
    {
        TTimer* timer = frm_->StepTimer(step);
        timer->SetEnabled(true);
        timer->Tick();
    }

    // Whether the run went on to `step` through a wait of 3 ticks.
    bool WaitsFor(int step) const
    {
        return EnabledTimers() == QStringList{"TmrWait"} && frm_->WaitTicks == 3 && frm_->NextStep == step;
    }

    // The progress line shown now.
    QString Log() const { return frm_->LbLog->text(); }

    // Fires whichever timer is enabled, one tick a second, and lets the
    // platform's second pass, until no timer is enabled or `bound` ticks have
    // passed. Records the timers fired and the progress lines shown (each
    // only when it differs from the one before). At most one timer is ever
    // enabled.
    void RunFor(int bound)
    {
        for (int tick = 0; tick < bound; ++tick) {
            const QStringList enabled = EnabledTimers();
            ASSERT_LE(enabled.size(), 1) << enabled.join(',').toStdString();
            if (enabled.isEmpty())
                return;
            if (Fired.isEmpty() || Fired.last() != enabled.first())
                Fired << enabled.first();
            EnabledTimer()->Tick();
            if (Lines.isEmpty() || Lines.last() != Log())
                Lines << Log();
            Site.Advance();
        }
    }

    TTimer* EnabledTimer() const
    {
        for (int step = 1; step <= 8; ++step)
            if (frm_->StepTimer(step)->Enabled())
                return frm_->StepTimer(step);
        return frm_->TmrWait->Enabled() ? frm_->TmrWait : nullptr;
    }

    TMemPlatform Site{PlatformRootUrl};
    TPlatformBrowser* web_ = nullptr;
    QStringList Fired;
    QStringList Lines;
};
