// The minutes field: arrows and keys in steps of 10 within 5..300, typing.

#include <QFocusEvent>
#include <QTest>

#include "AppTestSupport.h"
#include "SpinEdit.h"

class SpinEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    // Every test starts at 60 within 5..300 in steps of 10. Beep is replaced by a counter so tests
    // can check how many inputs were refused.
    void SetUp() override
    {
        edit_.SetMinValue(5);
        edit_.SetMaxValue(300);
        edit_.SetIncrement(10);
        edit_.SetValue(60);
        TSpinEdit::Beep = [this] { ++beeps_; };
    }
    // Clearing the static hook keeps a later test or widget from calling into a fixture that has
    // been destroyed.
    void TearDown() override { TSpinEdit::Beep = nullptr; }

    // The line edit is cleared first so the keystrokes replace the old text instead of joining it.
    void Type(const QString& text)
    {
        edit_.lineEdit()->clear();
        QTest::keyClicks(&edit_, text);
    }
    // The focus-out event is sent straight to the field, so the tests can read the
    // brought-into-range text without moving focus to another widget.
    void LeaveField()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit_, &out);
    }

    // Edit makes the protected lineEdit reachable so that Type can clear it.
    struct Edit : TSpinEdit {
        using TSpinEdit::lineEdit;
    } edit_;
    int beeps_ = 0;
};

TEST_F(SpinEditTest, ArrowsAndKeysStepByTenWithinTheRange)
{
    QList<int> down;
    for (int i = 0; i < 7; ++i) {
        edit_.stepBy(-1);
        down << edit_.Value();
    }
    // From 60: 50, 40, 30, 20, 10, then 0 is raised to 5 and stays there.
    EXPECT_EQ(down, (QList<int>{50, 40, 30, 20, 10, 5, 5}));

    QList<int> up;
    for (int i = 0; i < 31; ++i) {
        QTest::keyClick(&edit_, Qt::Key_Up);
        up << edit_.Value();
    }
    // From 5 the steps keep the odd offset: 15, 25, and up to 5 + 29·10 = 295. The next step, 305,
    // is lowered to 300.
    EXPECT_EQ(up.first(), 15);
    EXPECT_EQ(up[1], 25);
    EXPECT_EQ(up[28], 295);
    EXPECT_EQ(up[29], 300);
    EXPECT_EQ(up[30], 300);
    // Stepping down from the clamped 300 gives 290, not 295.
    QTest::keyClick(&edit_, Qt::Key_Down);
    EXPECT_EQ(edit_.text(), "290");
    EXPECT_EQ(beeps_, 0);
}

TEST_F(SpinEditTest, ValuesFromCodeAreBroughtIntoRange)
{
    // Values past either end are clamped. The endpoints and values inside the range are kept.
    const std::pair<int, int> cases[] = {{1000, 300}, {0, 5}, {-7, 5}, {150, 150}, {5, 5}, {300, 300}};
    for (const auto& [given, shown] : cases) {
        edit_.SetValue(given);
        EXPECT_EQ(edit_.Value(), shown) << given;
        EXPECT_EQ(edit_.text(), QString::number(shown)) << given;
    }
}

TEST_F(SpinEditTest, TypedNumberReadsAsTypedUntilTheFieldIsLeft)
{
    // Typed text stays as typed until the field is left. Leaving it clamps 1000 to 300, and 3 to
    // 5.
    Type("1000");
    EXPECT_EQ(edit_.text(), "1000");
    EXPECT_EQ(edit_.Value(), 1000);
    LeaveField();
    EXPECT_EQ(edit_.text(), "300");

    Type("3");
    LeaveField();
    EXPECT_EQ(edit_.text(), "5");

    Type("1000");
    QTest::keyClick(&edit_, Qt::Key_Up);  // 1010, brought into range
    EXPECT_EQ(edit_.text(), "300");
    EXPECT_EQ(beeps_, 0);
}

TEST_F(SpinEditTest, TextThatIsNoWholeNumberReadsAsTheMinimum)
{
    // The English locale fixes the decimal point as a dot, so 1.5 counts as a fraction and not as
    // a grouped number.
    const QLocale::Language usesDot = QLocale::English;
    edit_.setLocale(QLocale(usesDot));
    for (const char* text : {"", "+", "-", "1.5", "1-2"}) {
        Type(text);
        EXPECT_EQ(edit_.text(), text);
        EXPECT_EQ(edit_.Value(), 5) << text;
    }
    EXPECT_EQ(beeps_, 0);
}

TEST_F(SpinEditTest, RefusesOtherCharactersAndEnterWithABeep)
{
    // 'a', space and 'b' are each refused, giving 3 beeps. Return and Enter add 2 more.
    Type("1a2 b");
    EXPECT_EQ(edit_.text(), "12");
    EXPECT_EQ(beeps_, 3);
    QTest::keyClick(&edit_, Qt::Key_Return);
    QTest::keyClick(&edit_, Qt::Key_Enter);
    EXPECT_EQ(beeps_, 5);
    EXPECT_EQ(edit_.text(), "12");
    // Editing keys are no typed characters.
    QTest::keyClick(&edit_, Qt::Key_Backspace);
    QTest::keyClick(&edit_, Qt::Key_Home);
    QTest::keyClick(&edit_, Qt::Key_Delete);
    // Backspace removes "2", Home moves the cursor to the start, and Delete removes "1", leaving
    // the field empty without a beep.
    EXPECT_EQ(edit_.text(), "");
    EXPECT_EQ(beeps_, 5);
}
