// The chrome around the run: the notification-area icon, the centred
// message panel, the draggable study panel and the message panel's buttons.

#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <map>

#include "ChromeTestSupport.h"
#include "VelmoraConfig.h"

namespace {

// Adds to the shared fixture a way to open the window with a notification area reported as
// present, so the tray tests do not depend on what the desktop running them offers.
class WindowChromeTest : public ChromeTest {
protected:
    // The window as it stands on a desktop with a notification area.
    TMainFrm& OpenWithTray()
    {
        TMainFrm& frm = OpenAt();
        // Replaced before the window is shown, so that every later MinimizeToTray takes the
        // notification-area path.
        frm.TrayAvailable = [] { return true; };
        frm.show();
        return frm;
    }
};

TEST_F(WindowChromeTest, MinimisedTheWindowWaitsInTheNotificationArea)
{
    TMainFrm& frm = OpenWithTray();
    frm.MinimizeToTray();
    // The tip is the name label's text followed by "Velmora"; before any run the label holds "--".
    EXPECT_EQ(frm.TrayTip, "--Velmora") << "before any run";
    ASSERT_TRUE(frm.TrayIcon);
    EXPECT_TRUE(frm.TrayIcon->isVisible());
    EXPECT_EQ(frm.TrayIcon->toolTip(), "--Velmora");
    EXPECT_FALSE(frm.TrayIcon->icon().isNull());
    EXPECT_FALSE(frm.isVisible());

    // Moves, the middle button, a double click's second message: nothing.
    for (auto reason : {QSystemTrayIcon::Unknown, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::DoubleClick})
        emit frm.TrayIcon->activated(reason);
    // None of these three reasons may bring the window back or take the icon away; only Trigger
    // and Context restore it.
    EXPECT_FALSE(frm.isVisible());
    EXPECT_TRUE(frm.TrayIcon->isVisible());

    // The left button's release brings it back and takes the icon away.
    emit frm.TrayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_FALSE(frm.isMinimized());
    EXPECT_FALSE(frm.TrayIcon->isVisible());

    // Again, with the user's name in the tip, and the right button.
    frm.LbName->setText("zhang");
    // Minimised first, so the second trip also checks that restoring clears the minimised state.
    frm.showMinimized();
    frm.MinimizeToTray();
    EXPECT_EQ(frm.TrayTip, "zhangVelmora");
    EXPECT_TRUE(frm.TrayIcon->isVisible());
    EXPECT_FALSE(frm.isVisible());
    emit frm.TrayIcon->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_FALSE(frm.isMinimized());
    EXPECT_FALSE(frm.TrayIcon->isVisible());
    // Errors, kept by the shared fixture, must stay empty through both trips.
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(WindowChromeTest, TheTipIsCutAfterItsSixtyThirdByte)
{
    TMainFrm& frm = OpenWithTray();
    // 62 single-byte letters and then the multibyte ANSI form of one character, so the 63rd byte
    // is that character's first byte.
    const std::string lead62 = std::string(62, 'n') + Utf8ToAnsi("张");
    struct Case {
        std::string name;
        std::string tip;
    };
    // The cut is on bytes: 60 + 7 = 67 keeps "Vel", 63 letters leave no room for the suffix, and
    // 56 + 7 = 63 fits whole.
    const Case cases[] = {
        {std::string(60, 'n'), std::string(60, 'n') + "Vel"},
        {std::string(63, 'n'), std::string(63, 'n')},
        {std::string(56, 'n'), std::string(56, 'n') + "Velmora"},
        {lead62, lead62.substr(0, 63)},  // the lone first byte stays
    };
    for (const Case& c : cases) {
        frm.LbName->setText(FromAnsi(c.name));
        frm.MinimizeToTray();
        EXPECT_EQ(frm.TrayTip, c.tip) << c.name;
        // The length is never above 63; below that it is the name plus the seven bytes of
        // "Velmora".
        EXPECT_EQ(frm.TrayTip.size(), std::min<size_t>(63, c.name.size() + 7));
        // Restores the window between cases, so each MinimizeToTray starts from a shown window.
        emit frm.TrayIcon->activated(QSystemTrayIcon::Trigger);
    }
}

TEST_F(WindowChromeTest, WithoutANotificationAreaTheWindowStaysReachable)
{
    TMainFrm& frm = OpenAt();
    // With no notification area, minimising must leave the window on the taskbar rather than hide
    // it with no way back.
    frm.TrayAvailable = [] { return false; };
    frm.show();
    frm.MinimizeToTray();
    EXPECT_TRUE(frm.isVisible()) << "an ordinary minimised window";
    EXPECT_TRUE(!frm.TrayIcon || !frm.TrayIcon->isVisible());
}

TEST_F(WindowChromeTest, TheMessagePanelIsCentredOnTheWholeWindow)
{
    TMainFrm& frm = OpenAt();
    frm.show();
    struct Case {
        QSize outer;
        QPoint place;
    };
    // The place is half the free room of the outer frame, rounded down: (690 - 369) / 2 = 160 and
    // (508 - 169) / 2 = 169; 475 x 360 and 476 x 361 show the rounding on each side.
    const Case cases[] = {
        {{690, 508}, {160, 169}},
        {{475, 360}, {53, 95}},
        {{476, 361}, {53, 96}},
        {{682, 474}, {156, 152}},
    };
    for (const Case& c : cases) {
        // Subtracts the frame's margins so that the frame, which the centring goes by, comes out
        // at exactly the wanted size.
        frm.resize(c.outer - (frm.frameGeometry().size() - frm.size()));
        ASSERT_EQ(frm.frameGeometry().size(), c.outer);
        EXPECT_EQ(frm.PanMsg->pos(), c.place) << c.outer.width() << "x" << c.outer.height();
        EXPECT_EQ(frm.PanMsg->size(), QSize(369, 169));
        // Resizing moves the panel but never shows it.
        EXPECT_FALSE(frm.PanMsg->isVisible()) << "only the place changes";
    }
    // Narrower than the panel: it stands off the left edge, by half.
    frm.setMinimumSize(0, 0);
    frm.resize(200, 150);
    // Called directly, so the place is checked without waiting for a resize event.
    frm.FormResize();
    // C++ division rounds toward zero, so a negative free room gives half of it, also toward zero.
    EXPECT_EQ(frm.PanMsg->pos(), QPoint((frm.frameGeometry().width() - 369) / 2, (frm.frameGeometry().height() - 169) / 2));
    EXPECT_LT(frm.PanMsg->x(), 0);
}

// Fixes every size the drag bounds depend on, so the limits in the cases below are exact numbers.
class DragTest : public ChromeTest {
protected:
    // The page control at 0, 49, the browser's client area 674 x 398, the
    // study panel 441 x 177 at `at`, grabbed at 10, 10.
    TMainFrm& Grabbed(QPoint at)
    {
        TMainFrm& frm = OpenAt();
        frm.Pages->move(0, 49);
        frm.WB1->resize(674, 398);
        frm.PanStudy->setGeometry(QRect(at, QSize(441, 177)));
        // Grabbing at 10, 10 means a move to 10 + dx, 10 + dy asks the panel to shift by dx, dy,
        // which MoveBy relies on.
        frm.PanStudyMouseDown(Qt::LeftButton, Qt::NoModifier, 10, 10);
        return frm;
    }
    // The mouse moved by (dx, dy) from where the panel was grabbed.
    void MoveBy(int dx, int dy) { frm_->PanStudyMouseMove(Qt::NoModifier, 10 + dx, 10 + dy); }
};

TEST_F(DragTest, EachAxisMovesOnlyWithinTheBrowserArea)
{
    struct Case {
        QPoint from;
        QPoint by;
        QPoint to;
    };
    // Each bound is inclusive, and a move one pixel past it is refused on that axis as a whole:
    // the old coordinate stays rather than being clamped.
    const Case cases[] = {
        // Horizontally the left edge may stand from 6 to 232.
        {{100, 100}, {-94, 0}, {6, 100}},
        {{100, 100}, {-95, 0}, {100, 100}},
        {{100, 100}, {132, 0}, {232, 100}},
        {{100, 100}, {133, 0}, {100, 100}},
        // Vertically the top edge from 75 to 294.
        {{100, 100}, {0, -25}, {100, 75}},
        {{100, 100}, {0, -26}, {100, 100}},
        {{100, 100}, {0, 194}, {100, 294}},
        {{100, 100}, {0, 195}, {100, 100}},
        // A refused axis does not hold back the other.
        {{100, 100}, {200, 50}, {100, 150}},
        {{100, 100}, {50, -60}, {150, 100}},
        {{100, 100}, {-200, 400}, {100, 100}},
        // Outside the area after a resize: only moves into it are taken.
        {{300, 320}, {-10, -10}, {300, 320}},
        {{300, 320}, {-100, -100}, {200, 220}},
    };
    for (const Case& c : cases) {
        TMainFrm& frm = Grabbed(c.from);
        MoveBy(c.by.x(), c.by.y());
        EXPECT_EQ(frm.PanStudy->pos(), c.to) << "from " << c.from.x() << "," << c.from.y() << " by " << c.by.x()
                                             << "," << c.by.y();
        // Dragging only moves the panel; its size never changes.
        EXPECT_EQ(frm.PanStudy->size(), QSize(441, 177));
    }
}

TEST_F(DragTest, APanelDraggedPastABoundStaysAtItsLastAcceptedPlace)
{
    TMainFrm& frm = Grabbed({100, 100});
    // The mouse keeps its place in the panel while the moves are taken.
    for (int step = 0; step < 20; ++step)
        frm.PanStudyMouseMove(Qt::NoModifier, 10 + 10, 10 + 3);
    // Each step adds 10 across and 3 down: after 13 steps x is 230, the 14th would reach 240 and
    // is refused, while y goes on to 100 + 20 * 3 = 160.
    EXPECT_EQ(frm.PanStudy->pos(), QPoint(230, 160)) << "short of 232, not pushed against it";
    // A move with no horizontal shift is still taken, one pixel down.
    frm.PanStudyMouseMove(Qt::NoModifier, 10, 10 + 1);
    EXPECT_EQ(frm.PanStudy->pos(), QPoint(230, 161));

    // Released: the mouse moves alone.
    frm.PanStudyMouseUp(Qt::LeftButton, Qt::NoModifier, 10, 10);
    EXPECT_FALSE(frm.Dragging);
    // After the release no move shifts the panel, wherever the mouse goes.
    frm.PanStudyMouseMove(Qt::NoModifier, 0, 0);
    EXPECT_EQ(frm.PanStudy->pos(), QPoint(230, 161));

    // Any button starts a drag.
    frm.PanStudyMouseDown(Qt::RightButton, Qt::NoModifier, 5, 7);
    EXPECT_TRUE(frm.Dragging);
    // The grab point is kept as given, and later moves are measured from it.
    EXPECT_EQ(frm.DragX, 5);
    EXPECT_EQ(frm.DragY, 7);
}

TEST_F(DragTest, TheMouseOnThePanelDragsIt)
{
    TMainFrm& frm = Grabbed({100, 100});
    // Ends the grab made by hand, so the press sent through Qt below must start its own drag.
    frm.PanStudyMouseUp(Qt::LeftButton, Qt::NoModifier, 10, 10);
    frm.PanStudy->show();
    QTest::mousePress(frm.PanStudy, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Built by hand so that the move carries the left button as held; the shift of 30, 10 from the
    // press at 20, 20 gives 130, 110.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), frm.PanStudy->mapToGlobal(QPointF(50, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frm.PanStudy, &move);
    EXPECT_EQ(frm.PanStudy->pos(), QPoint(130, 110));
    QTest::mouseRelease(frm.PanStudy, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    EXPECT_FALSE(frm.Dragging);
}

TEST_F(DragTest, TheReleaseOfAnyButtonEndsTheDrag)
{
    const std::map<Qt::MouseButton, std::string> buttons = {
        {Qt::LeftButton, "left"}, {Qt::RightButton, "right"}, {Qt::MiddleButton, "middle"}, {Qt::BackButton, "back"}};
    // Every pair of a pressed and a released button, including releasing a button other than the
    // one that started the drag.
    for (const Qt::MouseButton pressed : {Qt::LeftButton, Qt::RightButton}) {
        for (const auto& [released, releasedName] : buttons) {
            const std::string name = "pressed " + buttons.at(pressed) + ", released " + releasedName;
            TMainFrm& frm = Grabbed({100, 100});
            frm.PanStudyMouseUp(Qt::LeftButton, Qt::NoModifier, 10, 10);
            frm.PanStudy->show();
            QTest::mousePress(frm.PanStudy, pressed, Qt::NoModifier, QPoint(20, 20));
            ASSERT_TRUE(frm.Dragging) << name;
            QTest::mouseRelease(frm.PanStudy, released, Qt::NoModifier, QPoint(20, 20));
            EXPECT_FALSE(frm.Dragging) << name;
            // The mouse moves on alone, even with the other button still held.
            QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), frm.PanStudy->mapToGlobal(QPointF(50, 30)),
                             Qt::NoButton, pressed, Qt::NoModifier);
            // The move still reports the pressed button as held, yet the panel must stay at 100,
            // 100.
            QCoreApplication::sendEvent(frm.PanStudy, &move);
            EXPECT_EQ(frm.PanStudy->pos(), QPoint(100, 100)) << name;
        }
    }
}

TEST_F(DragTest, TheSecondPressOfADoubleClickGrabsThePanelToo)
{
    TMainFrm& frm = Grabbed({100, 100});
    frm.PanStudyMouseUp(Qt::LeftButton, Qt::NoModifier, 10, 10);
    frm.PanStudy->show();
    // Qt gives the second press of a double click as a double click.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(20, 20), frm.PanStudy->mapToGlobal(QPointF(20, 20)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent as a double click, as Qt delivers the second press, to check that it too records a grab
    // point.
    QCoreApplication::sendEvent(frm.PanStudy, &second);
    EXPECT_TRUE(frm.Dragging);
    EXPECT_EQ(frm.DragX, 20);
    EXPECT_EQ(frm.DragY, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), frm.PanStudy->mapToGlobal(QPointF(50, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frm.PanStudy, &move);
    EXPECT_EQ(frm.PanStudy->pos(), QPoint(130, 110));
}

TEST_F(WindowChromeTest, TheMessagePanelsButtonsShowItAndEmptyIt)
{
    TMainFrm& frm = OpenAt();
    frm.MemoMsg->appendPlainText("line");
    const QPoint place = frm.PanMsg->pos();
    frm.SpeedButton1->click();
    // The window is never shown in this test, so visibility is checked relative to it; a second
    // click must leave the panel shown, its lines and its place as they were.
    EXPECT_TRUE(frm.PanMsg->isVisibleTo(&frm));
    frm.SpeedButton1->click();
    EXPECT_TRUE(frm.PanMsg->isVisibleTo(&frm));
    EXPECT_EQ(MemoLines(), QStringList{"line"});
    EXPECT_EQ(frm.PanMsg->pos(), place);

    // Hides the panel and empties its lines; a second click must do no harm.
    frm.SpeedButton2->click();
    EXPECT_FALSE(frm.PanMsg->isVisibleTo(&frm));
    EXPECT_TRUE(MemoLines().isEmpty());
    frm.SpeedButton2->click();
    EXPECT_FALSE(frm.PanMsg->isVisibleTo(&frm));
}

// Takes the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // QDesktopServices calls the handler by its name, so this must stay a slot called Open taking
    // a QUrl.
    void Open(const QUrl& url) { Urls << url; }
};

TEST_F(WindowChromeTest, TheHelpButtonOpensTheHelpPage)
{
    TMainFrm& frm = OpenAt();
    UrlCatcher catcher;
    // Only the help page's scheme is redirected, so the catcher sees nothing but that page.
    const QString scheme = QUrl(QString::fromUtf8(HelpPageUrl)).scheme();
    QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    frm.SpeedButton3->click();
    // Dropped while the catcher still exists, so later tests do not send addresses to a destroyed
    // object.
    QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl(QString::fromUtf8(HelpPageUrl))});
}

TEST_F(WindowChromeTest, NoneOfItTouchesTheRunsTimers)
{
    TMainFrm& frm = OpenWithTray();
    StartRun();
    frm.TmrUpList->SetEnabled(true);
    // The count of enables so far; the chrome below must not add to it.
    const unsigned enables = frm.TmrUpList->EnableCount();
    frm.MinimizeToTray();
    emit frm.TrayIcon->activated(QSystemTrayIcon::Trigger);
    frm.resize(600, 400);
    frm.SpeedButton1Click();
    frm.SpeedButton2Click();
    frm.PanStudyMouseDown(Qt::LeftButton, Qt::NoModifier, 1, 1);
    frm.PanStudyMouseMove(Qt::NoModifier, 3, 3);
    frm.PanStudyMouseUp(Qt::LeftButton, Qt::NoModifier, 3, 3);
    // After the tray trip, a resize, both message buttons and a drag, the run's list timer is
    // still the only one enabled, and the run goes on.
    EXPECT_EQ(EnabledTimers(), QStringList{"TmrUpList"});
    EXPECT_EQ(frm.TmrUpList->EnableCount(), enables) << "not restarted";
    EXPECT_TRUE(frm.RunActive());
}

} // namespace

#include "WindowChromeTest.moc"
