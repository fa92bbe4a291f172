// The browser tabs: titles as captions, a page's new window on the second
// tab, closing it, pages that close their own window, and the drawn tabs.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include "ChromeTestSupport.h"

namespace {

// Converts a UTF-8 literal with Utf8ToAnsi, so each case measures the Chinese characters in the
// same bytes that TruncateTitle counts; the case names treat each one as two bytes.
std::string Bytes(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

TEST(TruncateTitle, KeepsWholeCharactersAndEndsInDots)
{
    const std::string a40(40, 'a');
    const std::string a37(37, 'a');
    struct Case {
        const char* name;
        std::string text;
        int n;
        std::string expected;
    };
    // With n = 40, a 41-byte title keeps 38 bytes plus "..", which is 40 in all. With 37 'a's and
    // then 中, the character would straddle the cut at byte 38, so it is dropped whole and the
    // result is 37 'a's plus "..". 21 double-byte characters make 42 bytes and keep 19 characters
    // (38 bytes) plus "..". An n of 2 or less gives ".." even for empty text, while an empty text
    // with n = 40 stays empty.
    const Case cases[] = {
        {"empty", "", 40, ""},
        {"40 bytes whole", a40, 40, a40},
        {"41 bytes", a40 + "b", 40, std::string(38, 'a') + ".."},
        {"double-byte at byte 38", a37 + Bytes("中文字"), 40, a37 + ".."},
        {"double-byte ends at byte 38", std::string(36, 'a') + Bytes("中") + "bcdef", 40,
         std::string(36, 'a') + Bytes("中") + ".."},
        {"all double-byte, 38 is a second byte", Bytes("一二三四五六七八九十一二三四五六七八九十一"), 40,
         Bytes("一二三四五六七八九十一二三四五六七八九") + ".."},
        {"n = 2", "abc", 2, ".."},
        {"n = 2, empty", "", 2, ".."},
        {"n below 2", "abc", -5, ".."},
        {"n = 3, double-byte first", Bytes("中文"), 3, ".."},
        {"n = 3, single-byte first", "abcd", 3, "a.."},
        {"n = 3, text of 3", "abc", 3, "abc"},
    };
    // Each case's name goes into the failure message, so a failure shows which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(TruncateTitle(c.text, c.n), c.expected) << c.name;
}

class BrowserTabsTest : public ChromeTest {
protected:
    void TearDown() override
    {
        // Cleared before the base teardown, so the next test does not start with this test's popup
        // in PopupBrowser.
        PopupBrowser = nullptr;
        ChromeTest::TearDown();
    }

    // The main browser (the window's browser factory makes the popups too).
    TFakeBrowser* Main() const { return static_cast<TFakeBrowser*>(frm_->WB1); }

    // A page of the main browser opens a new window; the browser it is given.
    TFakeBrowser* NewWindow()
    {
        // cancel starts true, so the check below proves that the handler accepted the window
        // rather than left cancel alone.
        TBrowserControl* target = nullptr;
        bool cancel = true;
        Main()->OnNewWindow2(target, cancel);
        EXPECT_FALSE(cancel);
        // Null when the handler gave no browser or a browser of another type; the callers assert
        // on it.
        return dynamic_cast<TFakeBrowser*>(target);
    }

    // Deletes what waits to be deleted, and delivers queued calls.
    static void Settle()
    {
        // Queued calls go first because they may hand objects to deleteLater; the explicit
        // DeferredDelete pass then frees them, which a plain pass outside an event loop does not.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(BrowserTabsTest, TabCaptionsFollowTheTitlesWithTheirBlanks)
{
    TMainFrm& frm = Open();
    struct Case {
        const char* title;
        QString caption;
    };
    // One byte longer than the 40 that the captions keep whole.
    const QString long41 = QString(41, 'x');
    const Case cases[] = {
        {"", ""},
        {"课程学习", Q("课程学习")},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
        {"01234567890123456789012345678901234567890", "01234567890123456789012345678901234567.."},
        {"一二三四五六七八九十一二三四五六七八九十一", Q("一二三四五六七八九十一二三四五六七八九..")},
    };
    // Tab 0's caption is the truncated title followed by three blanks.
    for (const Case& c : cases) {
        emit Main()->TitleChange(Q(c.title));
        EXPECT_EQ(frm.Pages->tabText(0), c.caption + "   ") << c.title;
    }

    // The popup's titles go to tab 1, whose caption has six blanks; tab 0 keeps the last main
    // title, as the check after this loop shows.
    TFakeBrowser* popup = NewWindow();
    ASSERT_TRUE(popup);
    for (const Case& c : cases) {
        emit popup->TitleChange(Q(c.title));
        EXPECT_EQ(frm.Pages->tabText(1), c.caption + "      ") << c.title;
    }
    EXPECT_EQ(frm.Pages->tabText(0), Q("一二三四五六七八九十一二三四五六七八九..   "));
}

TEST_F(BrowserTabsTest, ANewWindowOpensOnTheSecondTabAndTheNextReplacesIt)
{
    TMainFrm& frm = Open();
    TFakeBrowser* first = NewWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(PopupBrowser, first);
    EXPECT_EQ(first->parentWidget(), frm.Page2);
    EXPECT_TRUE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page2);
    EXPECT_EQ(Main()->parentWidget(), frm.Page1) << "the main browser stays";
    emit first->TitleChange("course");

    // The user looks at the first tab; the next window replaces the popup.
    frm.Pages->setCurrentIndex(0);
    // The guarded pointer turns null once the replaced popup is deleted, which is how its freeing
    // is observed.
    QPointer<TFakeBrowser> old = first;
    TFakeBrowser* second = NewWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(PopupBrowser, second);
    EXPECT_EQ(second->parentWidget(), frm.Page2);
    EXPECT_TRUE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentWidget(), frm.Page2);
    // The new popup has sent no title yet, so the caption still reads "course".
    EXPECT_EQ(frm.Pages->tabText(1), "course      ") << "kept until the new page's title comes";

    // The old one no longer speaks for the tab, and is freed.
    emit old->TitleChange("stale");
    // The replaced browser's title is ignored, so it no longer drives the caption.
    EXPECT_EQ(frm.Pages->tabText(1), "course      ");
    // It is hidden at once but freed only after Settle, because its deletion is deferred.
    EXPECT_TRUE(old->isHidden());
    Settle();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(PopupBrowser, second);
}

TEST_F(BrowserTabsTest, TheCloseButtonHidesTheSecondTabAndFreesThePopup)
{
    TMainFrm& frm = Open();
    // With no popup only the tabs change.
    frm.SBtnClose->click();
    // Closing with no popup only hides tab 1 and selects tab 0; PopupBrowser stays null.
    EXPECT_FALSE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentIndex(), 0);
    EXPECT_EQ(PopupBrowser, nullptr);

    QPointer<TFakeBrowser> popup = NewWindow();
    emit popup->TitleChange("course");
    // With a popup, the click also clears PopupBrowser; the browser itself is freed only at the
    // next Settle.
    frm.SBtnClose->click();
    EXPECT_FALSE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.Pages->currentIndex(), 0);
    EXPECT_EQ(PopupBrowser, nullptr);
    Settle();
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(frm.Pages->tabText(1), "course      ") << "the caption stays for the next popup";
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(BrowserTabsTest, APageThatClosesItsWindowClosesItsOwnBrowserOnly)
{
    TMainFrm& frm = Open();
    frm.show();
    // A popup's close that is still on its way when the next window replaces
    // it is dropped.
    TFakeBrowser* first = NewWindow();
    // This close is queued and is not handled inside the emit. NewWindow replaces the popup before
    // Settle runs, and that pending close must not reach the new popup.
    emit first->WindowClosing();
    QPointer<TFakeBrowser> popup = NewWindow();
    Settle();
    EXPECT_EQ(PopupBrowser, popup.data());
    EXPECT_TRUE(frm.Pages->isTabVisible(1));

    // The page's own close is handled after its engine call, not inside it.
    emit popup->WindowClosing();
    // Right after the emit the popup is still in place, because its close waits for the queued
    // delivery.
    EXPECT_EQ(PopupBrowser, popup.data());
    Settle();
    EXPECT_EQ(PopupBrowser, nullptr);
    EXPECT_FALSE(frm.Pages->isTabVisible(1));
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(frm.isVisible()) << "the popup's close leaves the window";

    // The main browser's close also waits for Settle and then closes the whole window.
    emit Main()->WindowClosing();
    EXPECT_TRUE(frm.isVisible());
    Settle();
    EXPECT_FALSE(frm.isVisible()) << "the main browser's close closes the window";
    EXPECT_FALSE(ElemList) << "the window went through its close";
    EXPECT_TRUE(Errors.isEmpty());
}

// The browsers that exist, shown or not, freed or not yet.
int BrowserCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<TBrowserControl*>(widget) != nullptr;
    return count;
}

// A page of `opener` opens a new window: the browser it is given, none when
// the window is refused.
TFakeBrowser* OpenFrom(TBrowserControl* opener)
{
    TBrowserControl* target = nullptr;
    // cancel starts false here, so the check requires the handler to set it exactly when it gives
    // no browser.
    bool cancel = false;
    opener->OnNewWindow2(target, cancel);
    EXPECT_EQ(cancel, target == nullptr);
    return dynamic_cast<TFakeBrowser*>(target);
}

TEST_F(BrowserTabsTest, ThePopupsPagesKeepAtMostThreeWindowsOpen)
{
    TMainFrm& frm = Open();
    frm.show();
    TFakeBrowser* popup = NewWindow();
    ASSERT_TRUE(popup);

    // Three plain windows: two from the popup's page, one from a window's.
    QList<QPointer<TFakeBrowser>> windows;
    for (int i = 0; i < 3; ++i) {
        // The first two windows come from the popup's page and the third from the first window's
        // page.
        TFakeBrowser* window = OpenFrom(i < 2 ? popup : windows.front().data());
        ASSERT_TRUE(window) << i;
        // Each one is a top-level window of its own, not a tab.
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(window->isVisible());
        windows << window;
    }
    EXPECT_EQ(PopupBrowser, popup) << "none of them becomes the popup";

    // Every further one is refused, whoever asks, and leaves nothing behind.
    const int browsers = BrowserCount();
    int given = 0;
    for (int attempt = 0; attempt < 50; ++attempt)
        given += OpenFrom(attempt % 2 ? popup : windows[attempt % 3].data()) != nullptr;
    EXPECT_EQ(given, 0);
    // Anything a refused request created and then handed to deleteLater is freed here, so an equal
    // count shows that nothing is left behind.
    Settle();
    EXPECT_EQ(BrowserCount(), browsers);

    // A window that closes, by its page or by the user, makes room for one,
    // even before it is freed.
    struct Case {
        const char* how;
        std::function<void(TFakeBrowser*)> close;
    };
    const Case cases[] = {
        {"its page closes it",
         [](TFakeBrowser* window) {
             emit window->WindowClosing();
             // The page's close is queued, so it needs Settle; the user's close takes effect
             // inside close().
             Settle();
         }},
        {"the user closes it", [](TFakeBrowser* window) { window->close(); }},
    };
    for (const Case& c : cases) {
        QPointer<TFakeBrowser> closing = windows.takeFirst();
        // Each case closes the oldest window; takeFirst removes it from the list so the three
        // tracked windows stay current.
        c.close(closing);
        ASSERT_TRUE(closing.isNull() || closing->isHidden()) << c.how;
        // A slot frees up while the closed window is only hidden, before Settle deletes it.
        QPointer<TFakeBrowser> next = OpenFrom(popup);
        EXPECT_TRUE(next) << c.how;
        windows << next;
        // With the new one, three are open again, so a fourth request is refused.
        EXPECT_EQ(OpenFrom(popup), nullptr) << c.how << ": three are open again";
        Settle();
        EXPECT_TRUE(closing.isNull()) << c.how;
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(BrowserTabsTest, ThePopupsWindowsGoWithIt)
{
    TMainFrm& frm = Open();
    frm.show();
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    // The second case leaves its new popup in place; the next iteration's NewWindow replaces it.
    const Case cases[] = {
        {"the close button", [&] { frm.SBtnClose->click(); }},
        {"the next popup", [&] { NewWindow(); }},
        {"its page closes it", [&] {
             // PopupBrowser is the popup made at the start of this iteration.
             emit PopupBrowser->WindowClosing();
             Settle();
         }},
    };
    for (const Case& c : cases) {
        QPointer<TFakeBrowser> popup = NewWindow();
        ASSERT_TRUE(popup);
        // The popup's own window, which in turn opens a window of its own.
        QPointer<TFakeBrowser> own = OpenFrom(popup);
        ASSERT_TRUE(own) << c.how;
        QPointer<TFakeBrowser> ofOwn = OpenFrom(own);
        ASSERT_TRUE(ofOwn) << c.how;

        // However the popup ends, the window it opened and that window's window are freed with it.
        c.end();
        Settle();
        EXPECT_TRUE(popup.isNull()) << c.how;
        EXPECT_TRUE(own.isNull()) << c.how;
        EXPECT_TRUE(ofOwn.isNull()) << c.how;
    }
    EXPECT_EQ(PopupBrowser, nullptr);
    // With every popup and window freed, only the main browser is left.
    EXPECT_EQ(BrowserCount(), 1) << "the main browser only";
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(BrowserTabsTest, DrawingTheSecondTabPlacesAndShowsTheCloseButton)
{
    TMainFrm& frm = Open();
    // An off-screen image to paint on; the hook moves and shows the real button.
    QImage image(frm.Pages->size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    const QRect tab(90, 2, 120, 18);

    frm.PagesDrawTab(frm.Pages, painter, 1, tab, true);
    EXPECT_EQ(frm.SBtnClose->parentWidget(), frm.Pages);
    // The button goes at the tab's right end minus 24, so 90 + 120 − 24 = 186, and at y = 1.
    EXPECT_EQ(frm.SBtnClose->pos(), QPoint(90 + 120 - 24, 1));
    // isVisibleTo is used because the form is never shown in this test.
    EXPECT_TRUE(frm.SBtnClose->isVisibleTo(&frm));

    frm.PagesDrawTab(frm.Pages, painter, 0, QRect(2, 2, 80, 18), true);
    EXPECT_FALSE(frm.SBtnClose->isVisibleTo(&frm)) << "every first tab's drawing hides it";
    frm.PagesDrawTab(frm.Pages, painter, 1, tab, true);
    EXPECT_TRUE(frm.SBtnClose->isVisibleTo(&frm));
    // The unselected second tab hides the button but leaves its position alone.
    frm.PagesDrawTab(frm.Pages, painter, 1, tab, false);
    EXPECT_FALSE(frm.SBtnClose->isVisibleTo(&frm)) << "shown only on the selected second tab";
    EXPECT_EQ(frm.SBtnClose->pos(), QPoint(90 + 120 - 24, 1));
}

TEST_F(BrowserTabsTest, TheTabBarDrawsTheCloseButtonOntoTheSelectedSecondTab)
{
    TMainFrm& frm = Open();
    frm.show();
    // Grabbing the tab bar paints it, which runs the tab-drawing hook.
    const auto redraw = [&] { frm.Pages->tabBar()->grab(); };
    redraw();
    EXPECT_FALSE(frm.SBtnClose->isVisible());

    NewWindow();
    emit PopupBrowser->TitleChange("course");
    redraw();
    ASSERT_TRUE(frm.SBtnClose->isVisible());
    EXPECT_EQ(frm.SBtnClose->parentWidget(), frm.Pages);
    // On the second tab, at its right end.
    const QRect second = frm.Pages->tabBar()->tabRect(1).translated(frm.Pages->tabBar()->pos());
    EXPECT_TRUE(second.contains(frm.SBtnClose->geometry().center()))
        << frm.SBtnClose->geometry().x() << " in " << second.x() << "+" << second.width();
    EXPECT_EQ(frm.SBtnClose->y(), 1);

    frm.Pages->setCurrentIndex(0);
    redraw();
    EXPECT_FALSE(frm.SBtnClose->isVisible());
    frm.Pages->setCurrentIndex(1);
    redraw();
    EXPECT_TRUE(frm.SBtnClose->isVisible());

    // Closed: the next drawing of the first tab hides it.
    QTest::mouseClick(frm.SBtnClose, Qt::LeftButton);
    // The click clears the popup and hides tab 1; the redraw then hides the button.
    redraw();
    EXPECT_FALSE(frm.SBtnClose->isVisible());
    EXPECT_EQ(PopupBrowser, nullptr);
}

} // namespace
