// user.ini written at Start and read at the next start of the program; the
// saved password following the user name.

#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest/QTest>
#include <fstream>
#include <sys/stat.h>

#include "../platform/FileTrouble.h"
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
    // The saved entries as they stand in the file.
    std::vector<std::string> SavedItems() const
    {
        return SplitAtSeparators(IniValue("LoginInfo", "Pwds"), '^');
    }
    // The saved passwords, opened with the test's key.
    std::vector<std::string> SavedPasswords() const
    {
        TPasswordProtector protector(KeyFile().toStdString());
        std::vector<std::string> passwords;
        for (const auto& item : SavedItems())
            passwords.push_back(protector.Unprotect(item).value_or("<plain>" + item));
        return passwords;
    }
    // The key file of another user who starts the program from the same folder.
    QString OtherKeyFile() const { return folder_.filePath("other/password.key"); }
    static std::string SealWith(const QString& keyFile, const std::string& password)
    {
        return TPasswordProtector(keyFile.toStdString()).Protect(password);
    }
    QByteArray StoredKey() const
    {
        QFile file(KeyFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void StoreKey(const QByteArray& bytes)
    {
        QFile file(KeyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void Start(const QString& name, const QString& password, int minutes = 60)
    {
        Enter(name, password, minutes);
        frm_->SbRunClick();
        ASSERT_TRUE(frm_->RunActive());
        frm_->SbStopClick();
    }
    // Typing each saved name fills in its password.
    void ExpectFilledIn(std::initializer_list<std::pair<const char*, const char*>> logins)
    {
        for (const auto& [name, password] : logins) {
            frm_->CbName->setEditText(name);
            EXPECT_EQ(frm_->EdPwd->text(), QString(password)) << name;
        }
    }
    static QStringList Items(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    QStringList Names() const { return Items(frm_->CbName); }
    QStringList Passwords() const { return Items(frm_->CbPwd); }
    // Twenty saved logins, user0 to user19 with the plain passwords pw0 to pw19.
    void StoreTwentyLogins()
    {
        QByteArray users;
        QByteArray passwords;
        for (int i = 0; i < 20; ++i) {
            users += "user" + QByteArray::number(i) + "^";
            passwords += "pw" + QByteArray::number(i) + "^";
        }
        StoreIni("[LastVisit]\nUser=user0\nMinutes=45\n[LoginInfo]\nUsers=" + users + "\nPwds=" + passwords + "\n");
    }
    // What stands at user.ini is read as no file (the window shows the
    // defaults), and Start says that it cannot write there.
    void ExpectReadAsNoFileAndNotWritten()
    {
        TMainFrm& frm = Open();
        EXPECT_EQ(frm.CbName->count(), 0);
        EXPECT_EQ(frm.CbName->currentText(), "");
        EXPECT_EQ(frm.SeMinutes->Value(), 60);
        Enter("zhang", "pw");
        frm.SbRun->click();
        EXPECT_EQ(Errors, QStringList{"Unable to write to " + IniPath()});
        EXPECT_FALSE(frm.RunActive());
    }
    // Start with a new name that fails: the error box says so, no run starts,
    // and neither the file nor the window's lists change.
    void ExpectStartChangesNothing(const QString& error)
    {
        const QByteArray before = StoredIni();
        const QStringList names = Names();
        const QStringList passwords = Passwords();
        Errors.clear();
        Enter("newname", "pwNew");
        frm_->SbRun->click();
        EXPECT_EQ(Errors, QStringList{error});
        EXPECT_FALSE(frm_->RunActive());
        EXPECT_EQ(StoredIni(), before);
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(Passwords(), passwords);
        EXPECT_EQ(frm_->CbName->currentText(), "newname");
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
    StoreTwentyLogins();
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
    // A name of blanks, or with blanks in front, would lose them when read back
    // as the first name of the list.
    for (const char* name : {"x^y", "it's", "\"q", " ", " \t ", " lead"}) {
        Start(Q(name), "pw");
        EXPECT_EQ(IniValue("LastVisit", "User"), Q(name).trimmed().toStdString());
        EXPECT_EQ(SavedNames(), (std::vector<std::string>{"a", "b"})) << name;
        EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"pa", "pb"})) << name;
    }
    EXPECT_EQ(frm.CbName->count(), 2);
    // A quoted name that comes back whole is kept like any other.
    Start("'x^y'", "pq");
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"'x^y'", "a", "b"}));
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"pq", "pa", "pb"}));

    // At the next start of the program every name still has its own password.
    Open();
    ExpectFilledIn({{"'x^y'", "pq"}, {"a", "pa"}, {"b", "pb"}});
}

TEST_F(SettingsTest, NamesThatDifferInADoubleByteCharacterAreTwoUsers)
{
    // 昇 and 昻 differ only in their second byte, "N" against "n".
    StoreIni("[LoginInfo]\nUsers=" + Gbk("王昇") + "^\nPwds=p1^\n");
    TMainFrm& frm = Open();
    frm.CbName->setEditText(Q("王昻"));
    EXPECT_EQ(frm.EdPwd->text(), "") << "not the saved name";
    Start(Q("王昻"), "p2");
    EXPECT_EQ(Names(), (QStringList{Q("王昻"), Q("王昇")}));
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"p2", "p1"}));
    frm.CbName->setEditText(Q("王昇"));
    EXPECT_EQ(frm.EdPwd->text(), "p1");
    // Latin letters beside them still match in any case.
    Start(Q("王昇ab"), "p3");
    frm.CbName->setEditText(Q("王昇AB"));
    EXPECT_EQ(frm.EdPwd->text(), "p3");
}

TEST_F(SettingsTest, StartKeepsTheTypedNameWhenTheListDropsThePickedOne)
{
    StoreTwentyLogins();
    TMainFrm& frm = Open();
    // Pick the 20th name as a user does, then type a new one over it.
    frm.CbName->setCurrentIndex(19);
    emit frm.CbName->activated(19);
    ASSERT_EQ(frm.EdPwd->text(), "pw19");
    frm.CbName->lineEdit()->selectAll();
    QTest::keyClicks(frm.CbName->lineEdit(), "newname");
    ASSERT_EQ(frm.CbName->currentText(), "newname");
    frm.EdPwd->setText("pwNew");
    frm.SbRun->click();
    ASSERT_TRUE(frm.RunActive());
    EXPECT_EQ(frm.CbName->currentText(), "newname");
    EXPECT_EQ(frm.EdPwd->text(), "pwNew");
    EXPECT_EQ(IniValue("LastVisit", "User"), "newname");
    EXPECT_EQ(Names().size(), 20);
    EXPECT_EQ(Names().front(), "newname");
    EXPECT_EQ(Names().back(), "user18");
}

TEST_F(SettingsTest, AStartThatCannotWriteTheFileChangesNothing)
{
    StoreTwentyLogins();
    TPasswordProtector(KeyFile().toStdString()).Protect("the key exists");
    Open();
    {
        // No file may grow much: sealing the twenty passwords makes it longer.
        const TFileSizeLimit limit(static_cast<rlim_t>(StoredIni().size()) + 64);
        ExpectStartChangesNothing("Unable to write to " + IniPath());
    }
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{"user.ini"}) << "nothing left behind";

    // A disk that is really full: a small file system in place of the folder.
    frm_.reset();
    const QByteArray file = StoredIni();
    const TSmallDisk disk(folder_.path().toStdString(), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a file system here; the size limit above stood in for it";
    StoreIni(file);
    TPasswordProtector(KeyFile().toStdString()).Protect("the key exists");
    disk.Fill();
    Open();
    ExpectStartChangesNothing("Unable to write to " + IniPath());
}

TEST_F(SettingsTest, AKeyFileThatHoldsNoKeyStopsStartAndChangesNothing)
{
    StoreIni("[LastVisit]\nUser=a\n[LoginInfo]\nUsers=a^b^\nPwds=pa^pb^\n");
    TPasswordProtector(KeyFile().toStdString()).Protect("x");
    std::ofstream(KeyFile().toStdString(), std::ios::binary | std::ios::app) << "\n";  // edited by hand
    const QByteArray key = StoredKey();
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.EdPwd->text(), "pa") << "the plain passwords still read";
    ExpectStartChangesNothing(QString::fromStdString("The password key file " + KeyFile().toStdString() +
                                                     " holds no valid key (33 bytes, a key has 32)"));
    EXPECT_EQ(StoredKey(), key) << "the key file stays as it was";
}

// The user puts the key right, as the error box asks, without restarting the
// program: the entries that could not be opened as the window opened are
// opened now, and every saved password is kept.
TEST_F(SettingsTest, AKeyPutRightWhileTheWindowIsOpenLosesNoSavedPassword)
{
    Open();
    Start("a", "pa");
    Start("b", "pb");
    // And one entry saved as a plain password.
    TIniFile(IniPath().toStdString())
        .WriteStrings({{"LoginInfo", "Users", "c^" + IniValue("LoginInfo", "Users")},
                       {"LoginInfo", "Pwds", "plainc^" + IniValue("LoginInfo", "Pwds")}});
    const QByteArray key = StoredKey();
    StoreKey(key + "x");  // one byte more: no key

    Open();
    Errors.clear();
    Enter("a", "pa");
    frm_->SbRun->click();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_FALSE(frm_->RunActive());
    StoreKey(key);
    Start("a", "pa");
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"plainc", "pb", "pa"}));

    Open();
    ExpectFilledIn({{"b", "pb"}, {"c", "plainc"}, {"a", "pa"}});
}

// The password field was filled in from an entry that could not be opened;
// once the key is put right, Start logs in with, and keeps, the saved password.
TEST_F(SettingsTest, APasswordFilledInWhileTheKeyWasUnusableIsTheSavedOne)
{
    Open();
    Start("a", "pa");
    Start("b", "pb");
    const QByteArray key = StoredKey();
    // b is filled in as the window opens; a is picked after the key is put right.
    for (const auto& [name, password] : {std::pair{"b", "pb"}, std::pair{"a", "pa"}}) {
        StoreKey(key + "x");
        TMainFrm& frm = Open();
        StoreKey(key);
        frm.CbName->setEditText(name);
        frm.SbRun->click();
        ASSERT_TRUE(frm.RunActive()) << name;
        EXPECT_EQ(frm.EdPwd->text(), QString(password)) << "the run logs in with it";
        frm.SbStopClick();
        EXPECT_EQ(SavedPasswords(), (std::vector<std::string>{"pb", "pa"})) << name;
    }
}

// Two users with keys of their own start the program from one folder.
TEST_F(SettingsTest, TwoKeysShareOneFileAndEachStartKeepsTheOthersEntries)
{
    Open();
    Start("a1", "pa1");
    Start("a2", "pa2");
    const auto itemsOfA = SavedItems();

    Open(OtherKeyFile());
    ExpectFilledIn({{"a1", ""}, {"a2", ""}});
    Start("b", "pb");
    EXPECT_EQ(SavedNames(), (std::vector<std::string>{"b", "a2", "a1"}));
    auto items = SavedItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::vector(items.begin() + 1, items.end()), itemsOfA) << "written back byte for byte";
    ExpectFilledIn({{"a1", ""}, {"b", "pb"}, {"a2", ""}});
    const std::string itemOfB = items[0];

    Open();
    ExpectFilledIn({{"a1", "pa1"}, {"a2", "pa2"}, {"b", ""}});
    Start("a1", "new1");
    items = SavedItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], itemOfB) << "written back byte for byte";
    EXPECT_EQ(SavedPasswords()[1], "pa2");
    EXPECT_EQ(SavedPasswords()[2], "new1");

    Open(OtherKeyFile());
    ExpectFilledIn({{"b", "pb"}, {"a1", ""}});
}

// Whatever has the form that sealing writes may be another key's: it is kept
// as read. Any other text is a plain password, Base64 or not.
TEST_F(SettingsTest, OnlyAnEntryInTheSealedFormIsKeptAsRead)
{
    const std::string shortest = SealWith(OtherKeyFile(), "");  // a nonce and a tag
    ASSERT_TRUE(shortest.ends_with("=="));
    const struct {
        const char* name;
        std::string item;
        bool kept;
    } cases[] = {
        {"empty", shortest, true},
        {"long", SealWith(OtherKeyFile(), std::string(200, 'p')), true},
        {"unpadded", shortest.substr(0, shortest.size() - 2), false},
        {"shorter", Base64Encode(std::string(39, '\x01')), false},
        {"word", "c2VjcmV0", false},
    };
    QByteArray users;
    QByteArray passwords;
    for (const auto& c : cases) {
        users += QByteArray(c.name) + "^";
        passwords += QByteArray::fromStdString(c.item) + "^";
    }
    StoreIni("[LoginInfo]\nUsers=" + users + "\nPwds=" + passwords + "\n");
    TMainFrm& frm = Open();
    for (const auto& c : cases) {
        frm.CbName->setEditText(c.name);
        EXPECT_EQ(frm.EdPwd->text(), c.kept ? QString() : QString::fromStdString(c.item)) << c.name;
    }
    Start("other", "po");
    const auto items = SavedItems();
    const auto opened = SavedPasswords();
    ASSERT_EQ(items.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].kept) {
            EXPECT_EQ(items[i + 1], cases[i].item) << cases[i].name;
        } else {
            EXPECT_EQ(opened[i + 1], cases[i].item) << cases[i].name << " sealed as a plain password";
        }
    }
}

// Another key's entry never fills in the password field and never logs in,
// however the key stood as the window opened: Start asks for the password,
// and a password typed for that name replaces the entry.
TEST_F(SettingsTest, AnotherKeysEntryIsNeverUsedToLogIn)
{
    enum class Key { Usable, SpoiledThenPutRight, MadeAnew };
    for (const auto& [key, story] : {std::pair{Key::Usable, "usable"},
                                     std::pair{Key::SpoiledThenPutRight, "spoiled, put right before Start"},
                                     std::pair{Key::MadeAnew, "made anew after the file was written"}}) {
        SCOPED_TRACE(story);
        const std::string x = SealWith(OtherKeyFile(), "px");
        const std::string y = SealWith(OtherKeyFile(), "py");
        const std::string mine = SealWith(KeyFile(), "pm");
        StoreIni(QByteArray::fromStdString("[LastVisit]\nUser=x\n[LoginInfo]\nUsers=x^y^me^\nPwds=" + x + "^" + y +
                                           "^" + mine + "^\n"));
        const QByteArray goodKey = StoredKey();
        if (key == Key::SpoiledThenPutRight) {
            StoreKey(goodKey + "x");
            TMainFrm& frm = Open();
            // While the key is spoiled, Start says so and the field stays.
            const QString filledIn = frm.EdPwd->text();
            Errors.clear();
            frm.SbRun->click();
            EXPECT_EQ(Errors.size(), 1);
            EXPECT_EQ(frm.EdPwd->text(), filledIn);
            StoreKey(goodKey);
        } else {
            if (key == Key::MadeAnew) {
                ASSERT_TRUE(QFile::remove(KeyFile()));
            }
            EXPECT_EQ(Open().EdPwd->text(), QString());
        }
        TMainFrm& frm = *frm_;

        const QByteArray file = StoredIni();
        Messages.clear();
        frm.SbRun->click();
        EXPECT_EQ(Messages, QStringList{Q("请输入密码！")});
        EXPECT_FALSE(frm.RunActive());
        EXPECT_EQ(frm.EdPwd->text(), QString());
        EXPECT_EQ(StoredIni().toStdString(), file.toStdString());

        Start("x", "typed");
        const auto items = SavedItems();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(SavedPasswords()[0], "typed");
        EXPECT_EQ(items[1], y) << "written back byte for byte";
        if (key == Key::MadeAnew) {
            EXPECT_EQ(items[2], mine) << "sealed with the key before";
        } else {
            EXPECT_EQ(SavedPasswords()[2], "pm");
        }
        ExpectFilledIn({{"y", ""}, {"x", "typed"}});
    }
}

// A last line that ends in a CR alone: what Start adds goes on lines of its own.
TEST_F(SettingsTest, AFileWhoseLastLineEndsInABareCrKeepsEveryValue)
{
    StoreIni("[LastVisit]\r\nUser=li\r\nMinutes=45\r");
    Open();
    Start("li", "pw", 45);
    TMainFrm& frm = Open();
    EXPECT_EQ(frm.SeMinutes->Value(), 45);
    EXPECT_EQ(frm.CbName->currentText(), "li");
    EXPECT_EQ(frm.EdPwd->text(), "pw");
}

TEST_F(SettingsTest, AFifoInPlaceOfTheFileIsNoFile)
{
    ASSERT_EQ(::mkfifo(IniPath().toLocal8Bit().constData(), 0600), 0);
    ExpectReadAsNoFileAndNotWritten();  // the defaults, without waiting for a writer
    EXPECT_TRUE(QFileInfo(IniPath()).exists());
    EXPECT_FALSE(QFileInfo(IniPath()).isFile()) << "still the FIFO";
}

// user.ini another user's link, in a folder that everyone may write and that
// has the sticky bit: Start does not write through it, and the window reads
// nothing of the file it names either.
TEST_F(SettingsTest, AnotherUsersLinkInASharedFolderIsNoFile)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can make a link of someone else's";
    const QByteArray folder = QFile::encodeName(folder_.path());
    const QByteArray linked = QFile::encodeName(folder_.filePath("linked.ini"));
    const QByteArray link = QFile::encodeName(IniPath());
    const std::string text = "[LastVisit]\nUser=theirs\nMinutes=45\n[LoginInfo]\nUsers=theirs^\nPwds=pw^\n";
    std::ofstream(linked.toStdString(), std::ios::binary) << text;
    ASSERT_EQ(::symlink(linked.constData(), link.constData()), 0);
    ASSERT_EQ(::lchown(link.constData(), OtherUid, OtherGid), 0);
    ASSERT_EQ(::chown(folder.constData(), OtherUid - 1, OtherGid), 0);  // a third user's shared folder
    ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
    ExpectReadAsNoFileAndNotWritten();
    std::ifstream in(linked.toStdString(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_TRUE(QFileInfo(IniPath()).isSymLink());
}

// Another instance of the program saves its lists while the window reads
// the file: the window gets the names and the passwords of one text, never
// one text's names paired with another's passwords.
TEST_F(SettingsTest, TheWindowReadsNamesAndPasswordsOfOneText)
{
    const std::pair<const char*, const char*> lists[] = {{"alice^bob^", "pw-alice^pw-bob^"},
                                                         {"carol^alice^bob^", "pw-carol^pw-alice^pw-bob^"}};
    StoreIni(QByteArray("[LoginInfo]\nUsers=") + lists[0].first + "\nPwds=" + lists[0].second + "\n");
    const std::string file = IniPath().toStdString();
    const pid_t writer = StartChild(
        [&] {
            for (int round = 0; round < 300; ++round) {
                const auto& [users, pwds] = lists[round % 2];
                try {
                    TIniFile(file).WriteStrings({{"LoginInfo", "Users", users}, {"LoginInfo", "Pwds", pwds}});
                } catch (const EIniFileException&) {
                    return 1;
                }
            }
            return 0;
        },
        false);
    int reads = 0;
    int mixed = 0;
    int writerResult = -1;
    while (!EndsWithin(writer, 0, writerResult)) {
        Open();
        ++reads;
        const QStringList names = Names();
        const QStringList passwords = Passwords();
        bool paired = names.size() == passwords.size() && !names.isEmpty();
        for (int i = 0; paired && i < names.size(); ++i)
            paired = passwords[i] == "pw-" + names[i];
        mixed += !paired;
    }
    EXPECT_EQ(writerResult, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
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
