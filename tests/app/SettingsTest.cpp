// user.ini written at Start and read at the next start of the program; the
// saved password following the user name.

#include <QClipboard>
#include <QLineEdit>

#include "AppTestSupport.h"
#include "AnsiText.h"
#include "IniFile.h"
#include "PasswordProtector.h"

class SettingsTest : public MainFrmTest {
protected:
    // A key of user.ini as the program's 8-bit text.
    std::string IniValue(const char* section, const char* key) const
    {
        return TIniFile(IniPath().toStdString()).ReadString(section, key, "<missing>");
    }
    std::vector<std::string> SavedNames() const
    {
        return SplitAtSeparators(IniValue("LoginInfo", "Users"), '^');
    }
    // The saved passwords, opened with the test's key.
    std::vector<std::string> SavedPasswords() const
    {
        TPasswordProtector protector(KeyFile().toStdString());
        std::vector<std::string> passwords;
        for (const auto& item : SplitAtSeparators(IniValue("LoginInfo", "Pwds"), '^'))
            passwords.push_back(protector.Unprotect(item).value_or("<plain>" + item));
        return passwords;
    }
    void Start(const QString& name, const QString& password, int minutes = 60)
    {
        Enter(name, password, minutes);
        frm_->SbRunClick();
        ASSERT_TRUE(frm_->RunActive());
        frm_->SbStopClick();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < frm_->CbName->count(); ++i)
            names << frm_->CbName->itemText(i);
        return names;
    }
};

TEST_F(SettingsTest, FirstStartWritesTheFileWithTheProtectedPassword)
{
    Open();
    Start(Q("张三"), Q("秘密pw"), 45);
    const QByteArray file = StoredIni();
    const QByteArray expectedStart = "[LastVisit]\nUser=" + Gbk("张三") + "\nMinutes=45\n[LoginInfo]\nUsers=" +
                                     Gbk("张三") + "^\nPwds=";
    EXPECT_TRUE(file.startsWith(expectedStart)) << file.toStdString();
    EXPECT_TRUE(file.endsWith("^\n"));
    EXPECT_FALSE(file.contains(Gbk("秘密pw")));
    EXPECT_EQ(SavedPasswords(), std::vector<std::string>{Utf8ToAnsi("秘密pw")});
    EXPECT_EQ(frm_->CbPwd->itemText(0), Q("秘密pw"));
}

TEST_F(SettingsTest, TheNextStartOfTheProgramFindsTheLogin)
{
    Open();
    Start("zhang", "pw1", 90);
    Start("li", "pw2", 30);
    TMainFrm& frm = Open();
    EXPECT_EQ(Names(), (QStringList{"li", "zhang"}));
    EXPECT_EQ(frm.CbName->currentText(), "li");
    EXPECT_EQ(frm.EdPwd->text(), "pw2");
    EXPECT_EQ(frm.SeMinutes->Value(), 30);
    frm.CbName->setEditText("zhang");
    EXPECT_EQ(frm.EdPwd->text(), "pw1");
}

TEST_F(SettingsTest, AtMostTwentyNamesRemainAfterAnAddition)
{
    QByteArray users;
    QByteArray passwords;
    for (int i = 0; i < 20; ++i) {
        users += "user" + QByteArray::number(i) + "^";
        passwords += "pw" + QByteArray::number(i) + "^";
    }
    StoreIni("[LoginInfo]\nUsers=" + users + "\nPwds=" + passwords + "\n");
    TMainFrm& frm = Open();
    Start("new", "pwNew");
    ASSERT_EQ(frm.CbName->count(), 20);
    EXPECT_EQ(frm.CbName->itemText(0), "new");
    EXPECT_EQ(frm.CbName->itemText(19), "user18");
    EXPECT_EQ(frm.CbPwd->count(), 20);
    EXPECT_EQ(frm.CbPwd->itemText(19), "pw18");
    const auto names = SavedNames();
    const auto saved = SavedPasswords();
    ASSERT_EQ(names.size(), 20u);
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(names.front(), "new");
    EXPECT_EQ(saved.front(), "pwNew");
    EXPECT_EQ(names.back(), "user18");
    EXPECT_EQ(saved.back(), "pw18");
}

TEST_F(SettingsTest, ASavedNameInOtherLetterCaseGetsTheNewPassword)
{
    StoreIni("[LoginInfo]\nUsers=Alice^Bob^\nPwds=old^bobpw^\n");
    TMainFrm& frm = Open();
    Start("ALICE", "new");
    EXPECT_EQ(Names(), (QStringList{"Alice", "Bob"}));
    EXPECT_EQ(frm.CbName->currentText(), "ALICE") << "Start leaves the name as typed";
    EXPECT_EQ(IniValue("LastVisit", "User"), "ALICE");
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"new", "bobpw"}));

    // Picking another saved name and this one again fills in the new password.
    frm.CbName->setEditText("bob");
    EXPECT_EQ(frm.EdPwd->text(), "bobpw");
    frm.CbName->setEditText("alice");
    EXPECT_EQ(frm.EdPwd->text(), "new");

    Open();
    EXPECT_EQ(frm_->CbName->currentText(), "ALICE");
    EXPECT_EQ(frm_->EdPwd->text(), "new");
}

TEST_F(SettingsTest, PlainAndMissingPasswordsAreRewrittenProtected)
{
    StoreIni("[LoginInfo]\nUsers=a^b^c^\nPwds=plain1^plain2^\n[LastVisit]\nUser=c\n[Other]\nKeep=me\n");
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.EdPwd->text(), "") << "c has no password";
    Start("c", "pc");
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"plain1", "plain2", "pc"}));
    const QByteArray file = StoredIni();
    EXPECT_FALSE(file.contains("plain1"));
    EXPECT_TRUE(file.contains("[Other]\nKeep=me\n"));
}

TEST_F(SettingsTest, ANameTheListCannotHoldIsNotAddedAndShiftsNothing)
{
    StoreIni("[LoginInfo]\nUsers=a^b^\nPwds=pa^pb^\n");
    TMainFrm& frm = Open();
    for (const char* name : {"x^y", "it's", "\"q"}) {
        Start(Q(name), "pw");
        EXPECT_EQ(IniValue("LastVisit", "User"), name);
        EXPECT_EQ(SavedNames(), (std::vector<std::string>{"a", "b"})) << name;
        EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"pa", "pb"})) << name;
    }
    EXPECT_EQ(frm.CbName->count(), 2);
    // A quoted name that comes back whole is kept like any other.
    Start("'x^y'", "pq");
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"'x^y'", "a", "b"}));
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"pq", "pa", "pb"}));
}

TEST_F(SettingsTest, ThePasswordFollowsTheName)
{
    StoreIni("[LoginInfo]\nUsers=abc^zhang^\nPwds=p1^p2^\n");
    TMainFrm& frm = Open();
    frm.EdPwd->setText("typed first");
    QStringList seen;
    for (const char* typed : {"z", "zh", "zhang", "zhang ", ""}) {
        frm.CbName->setEditText(typed);
        seen << frm.EdPwd->text();
    }
    EXPECT_EQ(seen, (QStringList{"", "", "p2", "", ""}));
    // Picking from the drop-down list.
    frm.CbName->setCurrentIndex(0);
    emit frm.CbName->activated(0);
    EXPECT_EQ(frm.EdPwd->text(), "p1");
    EXPECT_EQ(frm.CbPwd->currentIndex(), 0);
}

TEST_F(SettingsTest, ThePasswordFieldIsAlwaysMasked)
{
    StoreIni("[LoginInfo]\nUsers=a^\nPwds=secret^\n[LastVisit]\nUser=a\n");
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.EdPwd->text(), "secret");
    EXPECT_EQ(frm.EdPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(frm.EdPwd->displayText(), "******");
    frm.SbRunClick();
    EXPECT_EQ(frm.EdPwd->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsTest, PastedTextEndsAtItsFirstLineBreak)
{
    TMainFrm& frm = Open();
    frm.CbName->setEditText("ab");
    frm.CbName->lineEdit()->setCursorPosition(1);
    QApplication::clipboard()->setText("x\n[LoginInfo]\nUsers=evil^");
    frm.CbName->lineEdit()->paste();
    EXPECT_EQ(frm.CbName->currentText(), "axb");
    frm.EdPwd->setText("pw\r\nmore");
    EXPECT_EQ(frm.EdPwd->text(), "pw");
    Start(frm.CbName->currentText(), frm.EdPwd->text());
    EXPECT_EQ(SavedNames(), std::vector<std::string>{"axb"});
    EXPECT_FALSE(StoredIni().contains("evil"));
}
