// The window as it opens: its layout, the settings it reads, and its closing;
// the switches the program starts the web engine with.

#include <QCloseEvent>
#include <QTabBar>

#include "AppTestSupport.h"
#include "PageVisibility.h"

using StartupTest = MainFrmTest;

TEST_F(StartupTest, WithoutSettingsFileOpensEmptyAndIdle)
{
    // Open builds the window and sets the global MainFrm to it.
    TMainFrm& frm = Open();
    EXPECT_EQ(MainFrm, &frm);
    EXPECT_EQ(frm.IniFileName, IniPath().toStdString());
    EXPECT_EQ(frm.CbName->count(), 0);
    EXPECT_EQ(frm.CbName->currentText(), "");
    EXPECT_EQ(frm.EdPwd->text(), "");
    EXPECT_EQ(frm.SeMinutes->Value(), 60);
    EXPECT_EQ(browser_->Urls, QStringList{"about:blank"});
    // With no file present, nothing must create one before a run is started.
    EXPECT_FALSE(QFile::exists(IniPath())) << "nothing is written until Start";
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_FALSE(frm.RunActive());
    EXPECT_TRUE(BarUnlocked());
    ASSERT_NE(ElemList, nullptr);
    EXPECT_TRUE(ElemList->empty());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
    // These counters drive a run, so each must begin at zero.
    for (int field : {frm.StudyCountdown, frm.CourseMinutes, frm.PageMinutes, frm.WaitTicks, frm.NextStep})
        EXPECT_EQ(field, 0);
}

TEST_F(StartupTest, ShowsTheLastUserAndHisSavedPassword)
{
    // Plain passwords in the file read as they are.
    StoreIni("[LoginInfo]\nUsers=zhang^li^\nPwds=pw1^pw2^\n[LastVisit]\nUser=li\nMinutes=90\n");
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.CbName->currentText(), "li");
    EXPECT_EQ(frm.EdPwd->text(), "pw2");
    EXPECT_EQ(frm.SeMinutes->Value(), 90);
    EXPECT_EQ(frm.CbPwd->currentIndex(), 1);
}

TEST_F(StartupTest, LastUserNotAmongTheNamesHasNoPassword)
{
    // A last user missing from Users is still shown as the name, but gets no password, and the
    // password list stays at index -1.
    StoreIni("[LoginInfo]\nUsers=zhang^\nPwds=pw1^\n[LastVisit]\nUser=wang\n");
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.CbName->currentText(), "wang");
    EXPECT_EQ(frm.EdPwd->text(), "");
    EXPECT_EQ(frm.CbPwd->currentIndex(), -1);
}

// One settings file to load, with the name lists, password lists and minutes the window must show
// for it. The name also labels the test instance.
struct BadFileCase {
    const char* name;
    QByteArray content;
    QStringList names;
    QStringList passwords;
    int minutes;
};

// Lets gtest print a case by its name instead of dumping the raw bytes of its content.
void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupBadFileTest : public MainFrmTest, public ::testing::WithParamInterface<BadFileCase> {};

// The items of both lists are read back in order. The minutes are checked both as a value and as
// text. Errors stays empty for every case, so a bad file never reports an error.
TEST_P(StartupBadFileTest, GivesTheDefaultsWhereTheFileFails)
{
    const auto& c = GetParam();
    StoreIni(c.content);
    TMainFrm& frm = Open();
    QStringList names;
    QStringList passwords;
    for (int i = 0; i < frm.CbName->count(); ++i)
        names << frm.CbName->itemText(i);
    for (int i = 0; i < frm.CbPwd->count(); ++i)
        passwords << frm.CbPwd->itemText(i);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(passwords, c.passwords);
    EXPECT_EQ(frm.SeMinutes->Value(), c.minutes);
    EXPECT_EQ(frm.SeMinutes->text(), QString::number(c.minutes));
    EXPECT_TRUE(Errors.isEmpty());
}

// Minutes follow the spin edit's range: 1000 gives 300 and 0 gives 5. Non-numeric text falls back
// to 60, while $1E reads as hexadecimal 1E = 30. Empty entries between separators are dropped.
// Missing passwords are padded with empty strings, and extra passwords are ignored. Each instance
// is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupBadFileTest,
    ::testing::Values(
        BadFileCase{"Empty", "", {}, {}, 60},
        BadFileCase{"Garbage", QByteArray("\x00\xff[\x01]=\n==\n[[", 12) + QByteArray(5000, '\x93'), {}, {}, 60},
        BadFileCase{"MissingKeys", "[LoginInfo]\n[LastVisit]\nOther=1\n", {}, {}, 60},
        BadFileCase{"MinutesTooMany", "[LastVisit]\nMinutes=1000\n", {}, {}, 300},
        BadFileCase{"MinutesZero", "[LastVisit]\nMinutes=0\n", {}, {}, 5},
        BadFileCase{"MinutesNotANumber", "[LastVisit]\nMinutes=abc\n", {}, {}, 60},
        BadFileCase{"MinutesHex", "[LastVisit]\nMinutes=$1E\n", {}, {}, 30},
        BadFileCase{"DoubledAndLeadingSeparators", "[LoginInfo]\nUsers=^^a^^b^\nPwds=^x^^y^\n", {"a", "b"}, {"x", "y"}, 60},
        BadFileCase{"NoSeparatorIsOneName", "[LoginInfo]\nUsers=a\nPwds=x\n", {"a"}, {"x"}, 60},
        BadFileCase{"FewerPasswordsThanNames", "[LoginInfo]\nUsers=a^b^c^\nPwds=x^\n", {"a", "b", "c"}, {"x", "", ""}, 60},
        BadFileCase{"MorePasswordsThanNames", "[LoginInfo]\nUsers=a^\nPwds=x^y^z^\n", {"a"}, {"x"}, 60},
        BadFileCase{"VeryLongName", "[LoginInfo]\nUsers=" + QByteArray(20000, 'n') + "^\nPwds=x^\n",
                    {QString(20000, 'n')}, {"x"}, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes, title and font of the window, then the geometry of every fixed widget, compared by exact
// rectangle.
TEST_F(StartupTest, LayoutAsDrawn)
{
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.size(), QSize(682, 474));
    EXPECT_EQ(frm.minimumSize(), QSize(467, 326));
    EXPECT_EQ(frm.windowTitle(), "Velmora");
    EXPECT_EQ(frm.font().family(), Q("宋体"));
    EXPECT_EQ(frm.font().pixelSize(), 12);

    const std::pair<QWidget*, QRect> places[] = {
        {frm.PanRun, {0, 0, 682, 49}},          {frm.CbName, {24, 21, 121, 20}},
        {frm.CbPwd, {32, 21, 73, 20}},          {frm.EdPwd, {168, 21, 77, 20}},
        {frm.SeMinutes, {272, 21, 49, 21}},     {frm.SbRun, {376, 12, 65, 25}},
        {frm.SpeedButton1, {448, 12, 25, 25}},  {frm.Panel1, {568, 1, 113, 47}},
        {frm.SpeedButton3, {32, 11, 65, 25}},   {frm.Pages, {0, 49, 682, 425}},
        {frm.PanStudy, {16, 82, 441, 177}},     {frm.SbStop, {352, 11, 65, 22}},
        {frm.PanMsg, {288, 296, 369, 169}},     {frm.SpeedButton2, {296, 6, 57, 22}},
        {frm.Bevel1, {11, 32, 345, 129}},       {frm.MemoMsg, {12, 33, 343, 127}},
        {frm.ImgWebLogo, {296, 200, 16, 16}},   {frm.SBtnClose, {336, 240, 21, 20}},
        {frm.CodeImg, {100, 112, 50, 20}}};
    for (const auto& [widget, place] : places)
        EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    // The two labels that wrap hold two lines of the font that draws them.
    const int twoLines = std::max(25, 2 * frm.LbCourse->fontMetrics().lineSpacing());
    EXPECT_EQ(frm.LbCourse->geometry(), QRect(112, 72, 273, twoLines));
    EXPECT_EQ(frm.LbLog->geometry(), QRect(59, 144, 310, twoLines));
    EXPECT_TRUE(frm.LbCourse->wordWrap());
    EXPECT_TRUE(frm.LbLog->wordWrap());

    // The study panel's labels before the first run.
    EXPECT_EQ(frm.LbName->text(), "--");
    EXPECT_EQ(frm.LbCourse->text(), "--");
    EXPECT_EQ(frm.LbAllTime->text(), "--");
    EXPECT_EQ(frm.LbThisTime->text(), "--");
    EXPECT_EQ(frm.LbHour->text(), "0");
    EXPECT_EQ(frm.LbLog->text(), "..");
    EXPECT_EQ(frm.LbCount->text(), "  ");
    // Both labels start disabled, so they show greyed until a run updates them.
    EXPECT_FALSE(frm.LbLog->isEnabled());
    EXPECT_FALSE(frm.LbCount->isEnabled());
    EXPECT_EQ(frm.Label1->text(), Q("一键挂机中......      每科挂机时间：   分钟"));

    // Hidden at first: the two panels, the password list, the second tab.
    EXPECT_TRUE(frm.PanStudy->isHidden());
    EXPECT_TRUE(frm.PanMsg->isHidden());
    EXPECT_TRUE(frm.CbPwd->isHidden());
    EXPECT_EQ(frm.Pages->count(), 2);
    EXPECT_EQ(frm.Pages->currentIndex(), 0);
    EXPECT_EQ(frm.Pages->tabText(0), " ");
    EXPECT_EQ(frm.Pages->tabText(1), " ");
    // The second tab exists but has no visible tab. The browser WB1 sits on the first page.
    EXPECT_FALSE(frm.Pages->isTabVisible(1));
    EXPECT_EQ(frm.WB1->parentWidget(), frm.Page1);

    // Bottom to top: the graphics under the tabs, the tabs, the study panel,
    // the message panel.
    const QObjectList& children = frm.children();
    const QWidget* order[] = {frm.ImgWebLogo, frm.SBtnClose, frm.CodeImg, frm.Pages, frm.PanStudy, frm.PanMsg};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(children.indexOf(order[i - 1]), children.indexOf(order[i]))
            << order[i - 1]->objectName().toStdString() << " under " << order[i]->objectName().toStdString();

    // The keyboard goes minutes, user name, password, and nowhere else.
    QStringList tabOrder;
    QWidget* w = frm.SeMinutes;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&frm) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith("qt_"))
            tabOrder << w->objectName();
        w = w->nextInFocusChain();
    } while (w != frm.SeMinutes);
    EXPECT_EQ(tabOrder, (QStringList{"SeMinutes", "CbName", "EdPwd"}));
    EXPECT_EQ(frm.Pages->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(frm.Pages->tabBar()->focusPolicy(), Qt::NoFocus);
}

TEST_F(StartupTest, SpeedButtonsAreFlatHandCursorNeverFocused)
{
    TMainFrm& frm = Open();
    struct Button {
        QToolButton* button;
        const char* caption;
        const char* hint;
    };
    // An empty caption or hint means the button must have no text or no tooltip.
    for (const Button& b : {Button{frm.SbRun, "开始", "开始挂机"}, Button{frm.SpeedButton1, "", "查看挂机消息"},
                            Button{frm.SpeedButton3, "帮助", "使用帮助"}, Button{frm.SbStop, "暂停", "暂停挂机"},
                            Button{frm.SpeedButton2, "关闭", ""}, Button{frm.SBtnClose, "", "关闭页面"}}) {
        const std::string name = b.button->objectName().toStdString();
        EXPECT_EQ(b.button->text(), Q(b.caption)) << name;
        EXPECT_EQ(b.button->toolTip(), Q(b.hint)) << name;
        EXPECT_TRUE(b.button->autoRaise()) << name;
        EXPECT_EQ(b.button->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_FALSE(b.button->icon().isNull()) << name;
    }
    EXPECT_EQ(frm.SbRun->cursor().shape(), Qt::PointingHandCursor);
    // Start has a grey glyph of its own for the disabled button.
    const QImage normal = frm.SbRun->icon().pixmap(16, QIcon::Normal).toImage();
    const QImage disabled = frm.SbRun->icon().pixmap(16, QIcon::Disabled).toImage();
    EXPECT_NE(normal, disabled);
    EXPECT_TRUE(disabled.allGray());
}

TEST_F(StartupTest, ClosingFreesTheElementListAndStopsEveryStep)
{
    TMainFrm& frm = Open();
    Enter("zhang", "pw");
    // Starting the run saves the settings file. Its bytes at that point are the reference the
    // close must leave untouched.
    frm.SbRunClick();
    const QByteArray saved = StoredIni();
    AddElem(std::make_shared<MemElement>(u"a"), "x");
    // Closing with a live element list must free the list, leaving ElemList null, and must leave
    // no timer enabled.
    frm.close();
    EXPECT_EQ(ElemList, nullptr);
    EXPECT_TRUE(EnabledTimers().isEmpty());
    EXPECT_EQ(StoredIni(), saved) << "closing writes nothing";
}

TEST(EngineSwitches, TheFullPaceSwitchesJoinThoseTheEnvironmentGivesOnce)
{
    const QByteArray flag = "--disable-background-timer-throttling";
    struct Case {
        QByteArray given;
        QByteArray expected;
    };
    // The flag is appended after a single space, and surrounding whitespace is trimmed. When the
    // flag is already present as a whole switch, the text is returned unchanged, tab separators
    // included. A longer switch that only begins with the flag does not count, so the flag is
    // still added.
    const Case cases[] = {
        {"", flag},
        {"--disable-gpu --disable-logging", "--disable-gpu --disable-logging " + flag},
        {"  --disable-gpu\t", "--disable-gpu " + flag},
        {"--disable-gpu\t" + flag + " --disable-logging", "--disable-gpu\t" + flag + " --disable-logging"},
        {flag + "-soon", flag + "-soon " + flag},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithFullPaceSwitches(c.given), c.expected) << c.given.toStdString();

    // As the program starts: with the tests' own flags, and with none.
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging");
    // AddFullPaceEngineSwitches rewrites the variable in place. When the variable is unset, it
    // becomes the flag alone.
    AddFullPaceEngineSwitches();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu --disable-logging " + flag);
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    AddFullPaceEngineSwitches();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), flag);
    if (wasSet)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
    else
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}
