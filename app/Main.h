#pragma once
// The main window: the login bar, the browser tabs, the study panel, the
// message panel, the nine timers of the step machine, and the handlers that
// run the program.

#include <QDateTime>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "BrowserControl.h"
#include "HandlerGuard.h"
#include "HtmlDom.h"
#include "PasswordProtector.h"
#include "TTimer.h"
#include "ui_MainFrm.h"

class QPainter;
class QTabWidget;

// The message a browser sends the main window when a page raised a message
// box; the box's text is in PageMessage.
inline constexpr int WM_PAGEMESSAGE = 40345;

// The text of the last page message box, as 8-bit text (code page 936).
extern std::string PageMessage;
// Page messages about the verification code since the count last started
// again; it lives as long as the program.
extern int32_t CodeMsgCount;

// The first n bytes of an 8-bit title: a longer one keeps n - 2 bytes (n - 3
// where a double-byte character would be cut) and ends in "..".
std::string TruncateTitle(std::string_view text, int n);

// Where the window keeps what it stores; the program gives none of these.
struct TMainFrmOptions {
    // The folder of "user.ini"; empty: the program's own folder.
    QString SettingsFolder;
    // The key file of the password protection; empty: the user's own.
    std::string PasswordKeyFile;
};

class TMainFrm : public QWidget, public Ui::MainFrmLayout {
    Q_OBJECT

public:
    // The main browser WB1 comes from `browserFactory`, and so does every
    // popup browser.
    explicit TMainFrm(const TBrowserFactory& browserFactory, TMainFrmOptions options = {});
    ~TMainFrm() override;

    // Components made in code (the others come from the layout).
    TBrowserControl* WB1 = nullptr;
    TTimer* TmrStudy = nullptr;        // step 1
    TTimer* TmrUpdate = nullptr;       // step 2
    TTimer* TmrUpList = nullptr;       // step 3
    TTimer* TmrUpList2 = nullptr;      // step 4
    TTimer* TmrSelCourse = nullptr;    // step 5
    TTimer* TmrBegin = nullptr;        // step 6
    TTimer* TmrStudyCenter = nullptr;  // step 7
    TTimer* TmrLogin = nullptr;        // step 8
    TTimer* TmrWait = nullptr;         // the wait between two steps

    bool Dragging = false;
    int32_t DragX = 0;
    int32_t DragY = 0;
    std::string IniFileName;
    int32_t StudyCountdown = 0;
    int32_t CourseMinutes = 0;
    int32_t PageMinutes = 0;
    int32_t WaitTicks = 0;
    int32_t NextStep = 0;

    // Start-up and shut-down.
    void FormCreate();
    void FormClose();
    // Sends the main browser to the address (8-bit text) and shows its tab.
    void OpenUrl(std::string_view address);

    // Run control.
    void SbRunClick();
    void SbStopClick();
    void WaitThen(int32_t ticks, int32_t step);
    void TmrWaitTimer(TTimer* Sender);
    // A run is active from Start until Pause: exactly while the study panel is shown.
    bool RunActive() const;
    // The timer of step 1 to 8; none for any other number.
    TTimer* StepTimer(int32_t step) const;
    // The frame of steps 2 to 8: the main browser's HTML document once it and
    // its frames are complete, with the step's timer (Sender) disabled; none
    // while it is not complete (the timer keeps ticking).
    std::shared_ptr<IHTMLDocument2> StepDocument(TTimer* Sender);
    // Runs one tick of a timer. A page call that fails because its answer
    // came too late, its page's renderer ended, or it never reached the page
    // (the page had moved on) is no failure of the run: the tick ends there,
    // and the step either acts again or hands over (see SendAction). Other
    // failures go on to the error box.
    void RunStepTick(TTimer* Sender, const std::function<void()>& handler);
    // Sends the step's one action to the page (its click, its navigation, or
    // the filling in and submitting of the login form), with the hand-over
    // that follows it. Should the tick end in a late or lost answer:
    //   - before the action, or in an action that certainly never reached
    //     the page, the step is enabled again, to act once the page answers;
    //   - once the action may have reached the page (its answer was late or
    //     lost, or it returned), the step hands over with `handOver` and is
    //     never run again: the next step reads what the page shows.
    // `handOver` runs after the step's own frame is gone: it must capture by
    // value.
    void SendAction(const std::function<void()>& action, std::function<void()> handOver);

    // Settings and saved logins.
    void ReadSettings();
    void SaveSettings();
    void CbNameChange();
    // Start's first step: a password field that still holds a saved entry
    // as read while the key could not be used gets the password the entry
    // opens to now, or is emptied when the key Start seals with cannot open it.
    void OpenFilledInPassword();

    // The steps.
    void TmrStudyTimer(TTimer* Sender);
    void TmrUpdateTimer(TTimer* Sender);
    void TmrUpListTimer(TTimer* Sender);
    void TmrUpList2Timer(TTimer* Sender);
    void TmrSelCourseTimer(TTimer* Sender);
    void TmrBeginTimer(TTimer* Sender);
    void TmrStudyCenterTimer(TTimer* Sender);
    void TmrLoginTimer(TTimer* Sender);

    // Page messages, tabs, tray and chrome.
    void PageMessageMsg();
    // Appends a line (8-bit text) to the message panel with the date and
    // time, as a page message is logged; outside a run the panel is shown.
    void AddMessageLine(const std::string& text);
    void WB1TitleChange(const QString& Text);
    void WB1NewWindow2(TBrowserControl*& ppDisp, bool& Cancel);
    void PopupTitleChange(const QString& Text);
    // A page of the popup, or of a window that one of its pages opened, opens
    // a new window (Sender is that page's browser): it gets a plain browser
    // window of its own, which goes with the popup; while a few such windows
    // are open, it is refused.
    void PopupNewWindow2(TBrowserControl* Sender, TBrowserControl*& ppDisp, bool& Cancel);
    void SBtnCloseClick();
    // A page closed its own window: the main browser's closes the window,
    // the popup's closes the popup, a browser window of its own closes, any
    // other browser's is dropped.
    void ApplicationEvents1Message(TBrowserControl* Sender);
    // Draws one tab of Control (Pages) on Canvas; Rect is in Control's
    // coordinates, Active tells the tab is drawn as the selected one.
    void PagesDrawTab(QTabWidget* Control, QPainter& Canvas, int TabIndex, const QRect& Rect, bool Active);
    void MinimizeToTray();
    void TrayIconMsg(QSystemTrayIcon::ActivationReason reason);
    void FormResize();
    void PanStudyMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void PanStudyMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void PanStudyMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    // Runs an event handler; a failure is shown in the error box.
    void Guard(const std::function<void()>& handler);

    // The minimise event of the application (set by FormCreate).
    std::function<void()> OnMinimize;

    // The icon in the notification area while the window is minimised there,
    // and its tip (8-bit) as composed at the last minimise.
    QSystemTrayIcon* TrayIcon = nullptr;
    std::string TrayTip;
    // Whether the desktop has a notification area.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // The local date and time that page messages are logged with.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTimer* NewTimer(void (TMainFrm::*handler)(TTimer*));
    // All nine timers off, in step order, the wait timer last.
    void DisableTimers();
    void AlignControls();
    void FitTextsToFont();
    void WireWindowChrome();
    // Connects a browser's closing of its own window to ApplicationEvents1Message.
    void WireWindowClosing(TBrowserControl* browser);
    // Sends the new windows of a browser's pages to PopupNewWindow2.
    void WireOwnWindows(TBrowserControl* browser);

    // The action of the step acting in this tick: the hand-over that follows
    // it (none before the action), and whether its call has returned.
    std::function<void()> actionHandOver_;
    bool actionReturned_ = false;
    // Whether a step or the wait timer is enabled: the run has moved on.
    bool StepEnabled() const;
    TBrowserFactory browserFactory_;
    TMainFrmOptions options_;
    TPasswordProtector protector_;
    THandlerGuard guard_;
    bool centred_ = false;
};

// The main window, from the moment it is created.
extern TMainFrm* MainFrm;
