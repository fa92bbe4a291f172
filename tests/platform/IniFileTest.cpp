#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "FileCallLog.h"
#include "FileTrouble.h"
#include "IniFile.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

// A write in a child process that stops before a call on a file whose path
// begins with `prefix`: by default its first flush, after its text went in,
// before the file is cut or the new file renamed into its place; or the
// call `stopAt` after `skip` calls of that kind. It goes on when let go.
class TStoppedWriter {
public:
    using TStart = std::function<pid_t(const std::function<int()>& body)>;
    TStoppedWriter(const std::string& prefix, const std::function<int()>& write, const TStart& start,
                   TFileCall stopAt = TFileCall::Fsync, int skip = 0)
    {
        int stopped[2] = {-1, -1};
        int go[2] = {-1, -1};
        if (::pipe(stopped) != 0 || ::pipe(go) != 0)
            return;
        child_ = start([&] {
            ::close(stopped[0]);
            ::close(go[1]);
            int calls = 0;
            BeforeCall([&](TFileCall call, const std::string& path) {
                if (call != stopAt || path.rfind(prefix, 0) != 0 || calls++ != skip)
                    return;
                char c = 's';
                (void)!::write(stopped[1], &c, 1);
                (void)!::read(go[0], &c, 1);
            });
            return write();
        });
        ::close(stopped[1]);
        ::close(go[0]);
        stopped_ = stopped[0];
        go_ = go[1];
    }
    ~TStoppedWriter()
    {
        Go();
        ::close(stopped_);
        if (child_ > 0)
            WaitForChild(child_);
    }
    TStoppedWriter(const TStoppedWriter&) = delete;
    TStoppedWriter& operator=(const TStoppedWriter&) = delete;

    // Whether the writer stopped there within 10 s; false when it ended or
    // never got there.
    bool Stopped() const
    {
        pollfd wait{stopped_, POLLIN, 0};
        char c = 0;
        return ::poll(&wait, 1, 10000) == 1 && ::read(stopped_, &c, 1) == 1;
    }
    void Go()
    {
        if (go_ >= 0) {
            const char c = 'g';
            (void)!::write(go_, &c, 1);
            ::close(go_);
            go_ = -1;
        }
    }
    // Lets it go and gives its exit code.
    int Finish()
    {
        Go();
        const int result = WaitForChild(child_);
        child_ = -1;
        return result;
    }

private:
    pid_t child_ = -1;
    int stopped_ = -1;
    int go_ = -1;
};

class IniFileTest : public WithTempFolder {
protected:
    void SetUp() override
    {
        WithTempFolder::SetUp();
        path_ = (folder_ / "user.ini").string();
    }

    void Store(const std::string& content)
    {
        std::ofstream(path_, std::ios::binary) << content;
    }
    std::string Stored() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // What the folder holds besides user.ini (a write must leave nothing behind).
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename() != "user.ini")
                names.push_back(entry.path().filename().string());
        return names;
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    static ino_t Inode(const std::string& path)
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_ino;
    }
    // Runs `body` as a user who may write `file` but may make no new file in
    // its folder, and gives its exit code (-1: it could not run so).
    int WithoutRightsToTheFolder(const fs::path& folder, const std::string& file, const std::function<int()>& body)
    {
        if (RunningAsRoot())
            return EndWithoutRightsToTheFolder(folder, StartWithoutRightsToTheFolder(folder, file, body));
        ::chmod(folder.c_str(), 0555);
        const int result = body();
        ::chmod(folder.c_str(), 0700);
        return result;
    }
    // The same in a child process of its own, which runs on while the test
    // goes on: its pid, for EndWithoutRightsToTheFolder.
    pid_t StartWithoutRightsToTheFolder(const fs::path& folder, const std::string& file, const std::function<int()>& body)
    {
        if (RunningAsRoot()) {
            // Mode bits do not stop root: the user is someone else, and the
            // folders stay root's.
            ::chmod(folder_.c_str(), 0755);
            ::chmod(folder.c_str(), 0755);
            if (::chown(file.c_str(), OtherUid, OtherGid) != 0)
                return -1;
            return StartChild(body, true);
        }
        ::chmod(folder.c_str(), 0555);
        return StartChild(body, false);
    }
    // Waits for it and gives its exit code (-1: it could not run so).
    int EndWithoutRightsToTheFolder(const fs::path& folder, pid_t child)
    {
        const int result = WaitForChild(child);
        if (!RunningAsRoot())
            ::chmod(folder.c_str(), 0700);
        return result;
    }
    // The text of the EIniFileException that `write` throws; empty for none.
    template <class F>
    static std::string FailureOf(F&& write)
    {
        try {
            write();
        } catch (const EIniFileException& e) {
            return e.what();
        }
        return {};
    }

    std::string path_;
};

TEST_F(IniFileTest, ReadsWithoutRegardToCaseAndBlanks)
{
    Store("; saved by hand\n"
          "[lastvisit]\n"
          "  USER =  Zhang San  \n"
          "minutes=\t45\t\n"
          "[LoginInfo]\r\n"
          "Users=a^b^\n");
    const TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("LastVisit", "User", "x"), "Zhang San");
    EXPECT_EQ(ini.ReadInteger("LASTVISIT", "Minutes", 60), 45);
    EXPECT_EQ(ini.ReadString("LoginInfo", "users", ""), "a^b^");
    // A key of another section, a missing key, a missing section.
    EXPECT_EQ(ini.ReadString("LoginInfo", "User", "none"), "none");
    EXPECT_EQ(ini.ReadString("LastVisit", "Pwds", "none"), "none");
    EXPECT_EQ(ini.ReadString("Other", "User", "none"), "none");
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyCount)
{
    Store("[A]\nk=1\nk=2\n[A]\nk=3\nj=4\n");
    const TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    EXPECT_EQ(ini.ReadString("A", "j", "none"), "none");
}

TEST_F(IniFileTest, ReadsLongValuesWhole)
{
    const std::string value(100000, 'x');
    Store("[LoginInfo]\nPwds=" + value + "\n");
    EXPECT_EQ(TIniFile(path_).ReadString("LoginInfo", "Pwds", ""), value);
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesTheDefaults)
{
    EXPECT_EQ(TIniFile(path_).ReadString("LastVisit", "User", "d"), "d");
    EXPECT_EQ(TIniFile(folder_.string()).ReadString("LastVisit", "User", "d"), "d");  // a folder
    EXPECT_FALSE(fs::exists(path_));
    // A FIFO is no file: reading it neither waits for a writer nor takes it.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(TIniFile(path_).ReadString("LastVisit", "User", "d"), "d");
    EXPECT_EQ(TIniFile(path_).ReadInteger("LastVisit", "Minutes", 60), 60);
}

TEST_F(IniFileTest, ReadIntegerFallsBackOnAnythingButAWholeNumber)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    for (const Case& c : {Case{"1000", 1000}, Case{"-5", -5}, Case{"$1E", 30}, Case{"0x10", 16}, Case{"", 60},
                          Case{"abc", 60}, Case{"12abc", 60}, Case{"1.5", 60}, Case{"99999999999", 60}}) {
        Store(std::string("[LastVisit]\nMinutes=") + c.text + "\n");
        EXPECT_EQ(TIniFile(path_).ReadInteger("LastVisit", "Minutes", 60), c.expected) << c.text;
    }
}

TEST_F(IniFileTest, WritingCreatesTheFileSectionBySection)
{
    TIniFile ini(path_);
    ini.WriteString("LastVisit", "User", "Li");
    ini.WriteInteger("LastVisit", "Minutes", 60);
    ini.WriteStrings({{"LoginInfo", "Users", "Li^"}, {"LoginInfo", "Pwds", "c2VjcmV0^"}});
    EXPECT_EQ(Stored(), "[LastVisit]\nUser=Li\nMinutes=60\n[LoginInfo]\nUsers=Li^\nPwds=c2VjcmV0^\n");
    EXPECT_EQ(Others(), std::vector<std::string>{});
}

TEST_F(IniFileTest, WritingAKeyKeepsEverythingElse)
{
    Store("; comment\n"
          "[Window]\n"
          "Left=10\n"
          "\n"
          "[lastvisit]\n"
          "user = old\n"
          "Minutes=30\n"
          "\n"
          "[Other]\n"
          "Key=Value\n");
    TIniFile ini(path_);
    ini.WriteString("LastVisit", "User", "new");
    ini.WriteString("LastVisit", "Extra", "1");
    ini.WriteString("Window", "Top", "20");
    EXPECT_EQ(Stored(), "; comment\n"
                        "[Window]\n"
                        "Left=10\n"
                        "Top=20\n"
                        "\n"
                        "[lastvisit]\n"
                        "User=new\n"
                        "Minutes=30\n"
                        "Extra=1\n"
                        "\n"
                        "[Other]\n"
                        "Key=Value\n");
}

TEST_F(IniFileTest, KeepsWindowsLineEndsAndAFileWithoutLastLineEnd)
{
    Store("[A]\r\nk=1\r\n[B]\r\nj=2");
    TIniFile ini(path_);
    ini.WriteString("A", "k", "9");
    ini.WriteString("C", "m", "3");
    EXPECT_EQ(Stored(), "[A]\r\nk=9\r\n[B]\r\nj=2\r\n[C]\r\nm=3\r\n");
}

TEST_F(IniFileTest, AWriteChangesTheOneLineAndNothingElse)
{
    struct Case {
        const char* before;
        const char* key;
        const char* after;
    };
    for (const Case& c : {
             Case{"[A]\nk=1\n\n", "k", "[A]\nk=2\n\n"},            // a blank last line
             Case{"[A]\nk=1\n\n\n\n", "k", "[A]\nk=2\n\n\n\n"},  // several
             Case{"[A]\r\nk=1\r\n\r\n", "k", "[A]\r\nk=2\r\n\r\n"},
             Case{"[A]\nk=1", "k", "[A]\nk=2"},                    // no line end after the last line
             Case{"[A]\r\nk=1\n[B]\nj=0\r\n", "k", "[A]\r\nk=2\n[B]\nj=0\r\n"},  // mixed line ends
             Case{"[A]\nk=1\n\n[B]\n", "j", "[A]\nk=1\nj=2\n\n[B]\n"},
             Case{"\n\n", "k", "\n\n[A]\nk=2\n"},
             // A bare CR after the last line is no line end to add after.
             Case{"[A]\nk=1\r", "j", "[A]\nk=1\nj=2\n"},
             Case{"[LastVisit]\r\nMinutes=45\r", "k", "[LastVisit]\r\nMinutes=45\r\n[A]\r\nk=2\r\n"},
         }) {
        Store(c.before);
        TIniFile(path_).WriteString("A", c.key, "2");
        EXPECT_EQ(Stored(), c.after) << c.before;
    }
}

// Lines of blanks that killed writes left (at the end, or amid the text
// where later writes added lines after them) go with the next write; empty
// lines, and blanks within other lines, stay byte for byte. The file is
// written whole and, where the folder takes no new file, in place.
TEST_F(IniFileTest, AWriteDropsLinesOfBlanksAndKeepsEverythingElse)
{
    const std::pair<const char*, const char*> files[] = {
        {"[LastVisit]\nUser=a\n   \n\n; note \n\t \nMinutes=45\t\n          ",
         "[LastVisit]\nUser=b\n\n; note \nMinutes=45\t\n"},
        {"[LastVisit]\r\nUser=a\r\n \t\r\n\r\n[LoginInfo]\r\n  \r\nUsers=a^ \r\n          ",
         "[LastVisit]\r\nUser=b\r\n\r\n[LoginInfo]\r\nUsers=a^ \r\n"},
    };
    const auto write = [this] {
        return FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", "b"); }).empty() ? 0 : 1;
    };
    for (const bool inPlace : {false, true}) {
        for (const auto& [before, after] : files) {
            SCOPED_TRACE(std::string(inPlace ? "in place: " : "replaced whole: ") + before);
            Store(before);
            EXPECT_EQ(inPlace ? WithoutRightsToTheFolder(folder_, path_, write) : write(), 0);
            EXPECT_EQ(Stored(), after);
        }
    }
}

TEST_F(IniFileTest, AWriteKeepsTheModeOfTheFileAndWhereALinkPoints)
{
    Store("[A]\nk=1\n");
    ::chmod(path_.c_str(), 0604);  // a mode that no umask gives a new file
    TIniFile(path_).WriteString("A", "k", "2");
    EXPECT_EQ(Stored(), "[A]\nk=2\n");
    EXPECT_EQ(Mode(path_), 0604u);

    const fs::path real = folder_ / "real.ini";
    fs::rename(path_, real);
    fs::create_symlink(real, path_);
    TIniFile(path_).WriteString("A", "k", "3");
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Stored(), "[A]\nk=3\n");
    EXPECT_EQ(Others(), std::vector<std::string>{"real.ini"});
}

// user.ini a link to a file that does not exist yet: the write makes that
// file at once, as it writes one that exists, and the link stays.
TEST_F(IniFileTest, AWriteThroughADanglingLinkMakesTheFileItNames)
{
    const fs::path sub = folder_ / "sub";
    fs::create_directory(sub);
    const std::pair<const char*, fs::path> links[] = {
        {"a link beside the file", "real.ini"},
        {"a link to a link, to another folder", folder_ / "next.ini"},
    };
    fs::create_symlink("sub/real.ini", folder_ / "next.ini");
    for (const auto& [kind, to] : links) {
        SCOPED_TRACE(kind);
        const fs::path real = folder_ / (to == "real.ini" ? "real.ini" : "sub/real.ini");
        fs::create_symlink(to, path_);
        ClearFileCallLog();
        EXPECT_EQ(FailureOf([&] { TIniFile(path_).WriteString("A", "k", "1"); }), "");
        EXPECT_LE(FlushedPaths().size(), 2u) << "new files made again and again";
        EXPECT_TRUE(fs::is_symlink(path_));
        std::ifstream in(real, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[A]\nk=1\n");
        fs::remove(path_);
        fs::remove(real);
    }
    EXPECT_EQ(Others(), (std::vector<std::string>{"next.ini", "sub"}));
    EXPECT_TRUE(fs::is_empty(sub));
}

// In a folder that everyone may write and that has the sticky bit, a link
// that neither the user nor the folder's owner made is not followed, as the
// kernel's rule for such folders has it: someone else's link would lead the
// write into a file of the user's. A read keeps the same rule: such a link
// reads as no file.
TEST_F(IniFileTest, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can make a link of someone else's";
    constexpr uid_t Root = 0;
    constexpr uid_t ThirdUid = OtherUid - 1;
    const fs::path shared = folder_ / "shared";
    const std::string victim = (folder_ / "mine.ini").string();
    const std::string link = (shared / "user.ini").string();
    const std::string old = "[LastVisit]\nUser=old\n";
    struct Case {
        const char* who;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    // The user is root.
    for (const Case& c : {Case{"someone else's link", Root, OtherUid, false},
                          Case{"the folder owner's link", OtherUid, OtherUid, true},
                          Case{"the user's own link", ThirdUid, Root, true}}) {
        SCOPED_TRACE(c.who);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, OtherGid), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        std::ofstream(victim, std::ios::binary) << old;
        fs::create_symlink(victim, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, OtherGid), 0);
        EXPECT_EQ(TIniFile(link).ReadString("LastVisit", "User", "none"), c.followed ? "old" : "none");
        const std::string failure = FailureOf([&] { TIniFile(link).WriteString("LastVisit", "User", "new"); });
        std::ifstream in(victim, std::ios::binary);
        const std::string now(std::istreambuf_iterator<char>(in), {});
        if (c.followed) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(now, "[LastVisit]\nUser=new\n");
        } else {
            EXPECT_EQ(failure, "Unable to write to " + link);
            EXPECT_EQ(now, old);
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1) << "a file left behind";
        fs::remove_all(shared);
    }
}

// The same link put in place while a writer is between following the path
// and opening the file (the writer stopped there): nothing reaches the file
// that the link names, whether user.ini was missing or was someone else's
// file that everyone may write. The write writes user.ini itself or fails.
TEST_F(IniFileTest, ALinkPutInPlaceJustBeforeTheOpenLeadsTheWriteNowhere)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can write as one user and put another user's link in place";
    constexpr uid_t ThirdUid = OtherUid - 1;  // who puts the link in place
    const fs::path shared = folder_ / "shared";
    const std::string link = (shared / "user.ini").string();
    const std::string mine = (folder_ / "mine.ini").string();  // a file of the writer's
    const std::string kept = "[Mine]\nKey=kept\n";
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    const auto write = [&] {
        const auto failure = FailureOf([&] { TIniFile(link).WriteString("LastVisit", "User", "new"); });
        return failure.empty() ? 0 : failure == "Unable to write to " + link ? 1 : 2;
    };
    const auto asTheUser = [](const std::function<int()>& body) { return StartChild(body, true); };
    for (const bool fileThere : {false, true}) {
        SCOPED_TRACE(fileThere ? "someone else's file that everyone may write" : "no file yet");
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        std::ofstream(mine, std::ios::binary) << kept;
        ASSERT_EQ(::chown(mine.c_str(), OtherUid, OtherGid), 0);
        if (fileThere) {
            std::ofstream(link, std::ios::binary) << "[LastVisit]\nUser=old\n";
            ASSERT_EQ(::chown(link.c_str(), ThirdUid, OtherGid), 0);
            ASSERT_EQ(::chmod(link.c_str(), 0666), 0);
        }
        TStoppedWriter writer(fs::canonical(shared).string() + "/user.ini", write, asTheUser, TFileCall::Open);
        ASSERT_TRUE(writer.Stopped());
        fs::remove(link);
        fs::create_symlink(mine, link);
        ASSERT_EQ(::lchown(link.c_str(), ThirdUid, OtherGid), 0);
        const int result = writer.Finish();
        std::ifstream in(mine, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << "written through the link";
        EXPECT_TRUE(result == 1 || (result == 0 && !fs::is_symlink(link))) << "result " << result;
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1) << "a file left behind";
        fs::remove_all(shared);
    }
}

TEST_F(IniFileTest, TheNewFileIsNeverOpenToOthersBeforeItHasItsMode)
{
    Store("[A]\nk=1\n");
    ::chmod(path_.c_str(), 0600);
    const mode_t savedUmask = ::umask(022);
    ClearFileCallLog();
    TIniFile(path_).WriteString("A", "k", "2");
    ::umask(savedUmask);
    for (const auto& change : ModeChanges())
        EXPECT_EQ(change.Before & 077, 0u) << change.Path << " was " << std::oct << change.Before;
    EXPECT_EQ(Mode(path_), 0600u);
    EXPECT_EQ(Stored(), "[A]\nk=2\n");
}

// Where the folder allows it, a new file takes the old one's place; where it
// does not (the user may write user.ini but make no file beside it), the
// file itself is written.
TEST_F(IniFileTest, AFileInAFolderThatMayNotBeWrittenIsWrittenInPlace)
{
    Store("[A]\nk=1\n");
    const ino_t first = Inode(path_);
    TIniFile(path_).WriteString("A", "k", "2");
    EXPECT_EQ(Stored(), "[A]\nk=2\n");
    EXPECT_NE(Inode(path_), first) << "replaced whole";

    ::chmod(path_.c_str(), 0604);
    const ino_t kept = Inode(path_);
    const std::string longValue(200, 'x');
    const auto writes = [&](const std::string& value) {
        return WithoutRightsToTheFolder(folder_, path_, [&] {
            return FailureOf([&] { TIniFile(path_).WriteString("A", "k", value); }).empty() ? 0 : 1;
        });
    };
    EXPECT_EQ(writes(longValue), 0) << "a longer text";
    EXPECT_EQ(Stored(), "[A]\nk=" + longValue + "\n");
    EXPECT_EQ(writes("3"), 0) << "a shorter one";
    EXPECT_EQ(Stored(), "[A]\nk=3\n");
    EXPECT_EQ(Inode(path_), kept);
    EXPECT_EQ(Mode(path_), 0604u);
    EXPECT_EQ(Others(), std::vector<std::string>{});
}

// A write that cannot be made whole leaves the file exactly as it was, be it
// replaced whole or, where the folder takes no new file, written in place.
TEST_F(IniFileTest, AWriteThatRunsOutOfRoomLeavesTheFileAsItWas)
{
    const std::string old = "[LastVisit]\nUser=old\n[LoginInfo]\nUsers=" + std::string(3000, 'u') + "^\n";
    const std::string longer(6000, 'p');
    // 0 when the write fails as it should, 1 when it does not.
    const auto failsToWrite = [&](const std::string& file) {
        const auto write = [&] {
            TIniFile(file).WriteStrings({{"LastVisit", "User", "new"}, {"LoginInfo", "Pwds", longer}});
        };
        return FailureOf(write) == "Unable to write to " + file ? 0 : 1;
    };
    // Runs a write as the user whose folder it is, or as one who may make no file in it.
    using TWay = std::function<int(const fs::path& folder, const std::string& file, const std::function<int()>& write)>;
    const std::pair<const char*, TWay> ways[] = {
        {"replaced whole", [](const fs::path&, const std::string&, const std::function<int()>& write) { return write(); }},
        {"in place", [this](const fs::path& folder, const std::string& file, const std::function<int()>& write) {
             return WithoutRightsToTheFolder(folder, file, write);
         }}};

    for (const auto& [way, run] : ways) {
        Store(old);
        const auto limited = [&] {
            const TFileSizeLimit limit(old.size() + 100);
            return failsToWrite(path_);
        };
        EXPECT_EQ(run(folder_, path_, limited), 0) << way;
        EXPECT_EQ(Stored(), old) << way;
        EXPECT_EQ(Others(), std::vector<std::string>{}) << way;
    }

    // A disk that is full: a small file system of its own.
    const fs::path diskFolder = folder_ / "disk";
    const TSmallDisk disk(diskFolder, 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a file system here; the size limit above stood in for it";
    const std::string onDisk = (diskFolder / "user.ini").string();
    std::ofstream(onDisk, std::ios::binary) << old;
    disk.Fill();
    for (const auto& [way, run] : ways) {
        EXPECT_EQ(run(diskFolder, onDisk, [&] { return failsToWrite(onDisk); }), 0) << way;
        std::ifstream in(onDisk, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << way;
    }
}

// Written in place, a write that fails once the room was had (the disk
// fails, or a copy-on-write file system runs out of room after all) puts the
// old bytes back and the old length, and only then says that it failed.
TEST_F(IniFileTest, AFailedInPlaceWriteLeavesTheFileAsItWas)
{
    const std::string old = "[LastVisit]\r\nUser=somebody\r\nMinutes=90";  // no line end after the last line
    Store(old);
    const std::string file = fs::canonical(path_).string();
    const std::pair<const char*, std::string> users[] = {{"a text that grows", std::string(300, 'g')},
                                                         {"a text that shrinks", "s"}};
    const std::pair<const char*, TFileFault> troubles[] = {
        {"the write fails at once", {TFileCall::Write, file, ENOSPC, 0}},
        {"the write fails after 24 bytes", {TFileCall::Write, file, EIO, 24}},
        {"the flush of the text fails", {TFileCall::Fsync, file, EIO, 0}},
        {"the flush after the cut fails", {TFileCall::Fsync, file, EIO, 1}},
    };
    for (const auto& [text, user] : users) {
        for (const auto& [trouble, fault] : troubles) {
            Store(old);
            const int result = WithoutRightsToTheFolder(folder_, path_, [&, &user = user, &fault = fault] {
                InjectFault(fault);
                const auto failure = FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", user); });
                ClearFault();
                return failure == "Unable to write to " + path_ ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << text << ", " << trouble << ": no failure, or another one";
            const std::string now = Stored();
            EXPECT_EQ(now.size(), old.size()) << text << ", " << trouble;
            EXPECT_EQ(now, old) << text << ", " << trouble;
            EXPECT_EQ(TIniFile(path_).ReadInteger("LastVisit", "Minutes", 60), 90) << text << ", " << trouble;
            EXPECT_EQ(Others(), std::vector<std::string>{}) << text << ", " << trouble;
        }
    }
}

// A read while a writer writes in place waits for the writer's turn to end,
// then reads its whole text: never the part of it written so far, nor the
// blanks behind a shorter text before its cut (which read as the new text
// all the same, after any line end).
TEST_F(IniFileTest, AReadWaitsForAnInPlaceWriterAndGetsItsWholeText)
{
    struct Case {
        const char* where;
        const char* before;
        const char* after;
        TFileCall stopAt;
        int skip;
        size_t firstWrite;  // bytes that the first write call takes, the rest going in with the next one
    };
    const char* const beforeTheCut = "stopped before the cut";
    for (const Case& c : {
             Case{beforeTheCut, "[LastVisit]\nUser=somebody\nMinutes=45\n", "[LastVisit]\nUser=B\nMinutes=45\n",
                  TFileCall::Truncate, 0, 0},
             Case{beforeTheCut, "[LastVisit]\r\nUser=somebody\r\nMinutes=45\r\n",
                  "[LastVisit]\r\nUser=B\r\nMinutes=45\r\n", TFileCall::Truncate, 0, 0},
             Case{beforeTheCut, "[LastVisit]\nUser=somebody\nMinutes=45", "[LastVisit]\nUser=B\nMinutes=45",
                  TFileCall::Truncate, 0, 0},
             // A bare CR after the last line is no line end: the blanks must not follow it.
             Case{beforeTheCut, "[LastVisit]\r\nUser=somebody\r\nMinutes=45\r",
                  "[LastVisit]\r\nUser=B\r\nMinutes=45\r", TFileCall::Truncate, 0, 0},
             Case{beforeTheCut, "[LastVisit]\nUser=somebody\nMinutes=45\r", "[LastVisit]\nUser=B\nMinutes=45\r",
                  TFileCall::Truncate, 0, 0},
             // "[LastVisit]\nUser=B" in, "ebody" of the old name still behind it.
             Case{"stopped halfway through its text", "[LastVisit]\nUser=somebody\nMinutes=45\n",
                  "[LastVisit]\nUser=B\nMinutes=45\n", TFileCall::Write, 1, 18},
         }) {
        SCOPED_TRACE(std::string(c.where) + ": " + c.before);
        Store(c.before);
        const std::string file = fs::canonical(path_).string();
        TStoppedWriter writer(
            file,
            [&] {
                if (c.firstWrite > 0)  // the second call is interrupted, and the rest goes in with the third
                    InjectFault({TFileCall::Write, file, EINTR, c.firstWrite});
                return FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", "B"); }).empty() ? 0 : 1;
            },
            [&](const std::function<int()>& body) { return StartWithoutRightsToTheFolder(folder_, path_, body); },
            c.stopAt, c.skip);
        ASSERT_TRUE(writer.Stopped());
        const pid_t reader = StartChild(
            [&] {
                const TIniFile ini(path_);
                return ini.ReadString("LastVisit", "User", "") == "B" && ini.ReadInteger("LastVisit", "Minutes", 60) == 45
                           ? 0
                           : 1;
            },
            false);
        int readerResult = -1;
        const bool readerEndedFirst = EndsWithin(reader, 300, readerResult);
        EXPECT_FALSE(readerEndedFirst) << "the read did not wait for the writer";
        EXPECT_EQ(writer.Finish(), 0);
        if (!readerEndedFirst)
            readerResult = WaitForChild(reader);
        EXPECT_EQ(readerResult, 0) << "the read gave other values than the new text's";
        if (!RunningAsRoot())
            ::chmod(folder_.c_str(), 0700);
        EXPECT_EQ(Stored(), c.after);
    }
}

// Reads against another program that writes two whole texts in place by
// turns: every read gives one of the two values, never a part of one or a
// value with zero bytes behind it.
TEST_F(IniFileTest, ReadsAgainstAnInPlaceWriterGiveOneWholeTextEach)
{
    const std::string pwdsA = std::string(300, 'a') + "^";
    const std::string pwdsB = std::string(40, 'b') + "^";
    Store("[LoginInfo]\nPwds=" + pwdsA);  // the last line without a line end
    const pid_t writer = StartWithoutRightsToTheFolder(folder_, path_, [&] {
        for (int round = 0; round < 300; ++round) {
            const std::string& pwds = round % 2 == 0 ? pwdsB : pwdsA;
            if (!FailureOf([&] { TIniFile(path_).WriteString("LoginInfo", "Pwds", pwds); }).empty())
                return 1;
            ::usleep(1000);  // two programs write now and then, not without a break
        }
        return 0;
    });
    int reads = 0;
    int others = 0;
    int writerResult = -1;
    while (!EndsWithin(writer, 0, writerResult)) {
        const std::string pwds = TIniFile(path_).ReadString("LoginInfo", "Pwds", "");
        ++reads;
        others += pwds != pwdsA && pwds != pwdsB;
    }
    if (!RunningAsRoot())
        ::chmod(folder_.c_str(), 0700);
    EXPECT_EQ(writerResult, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(others, 0) << "of " << reads << " reads";
}

// A writer killed in its write in place (a kill, a crash, a power cut)
// leaves the old text or the new one, either perhaps followed by a line of
// blanks, never a byte that neither holds: zero bytes after a last line
// without a line end would be read as part of its value for good. The writer
// is killed before each call it makes on the file in turn, on a file system
// that has room ahead and on one that does not (fallocate unsupported). The
// next write leaves no line of blanks: at most the line end before it stays,
// the file's own (a CRLF file gets no LF alone).
TEST_F(IniFileTest, AnInPlaceWriterKilledAtAnyCallLeavesTheOldOrTheNewValues)
{
    struct Form {
        std::string head;
        std::string tail;
        std::string lineEnd;  // what ends the last line once blanks went after it
    };
    // A last line without a line end, and one that ends in a bare CR (no line end either).
    const Form texts[] = {
        {"[LastVisit]\r\nUser=", "\r\nMinutes=%", "\r\n"},
        {"[LastVisit]\nUser=", "\nMinutes=%\r", "\n"},
    };
    const auto text = [](const Form& form, const std::string& user, const char* minutes) {
        std::string after = form.tail;
        return form.head + user + after.replace(after.find('%'), 1, minutes);
    };
    // The old name is "somebody"; a line end may not fit in a byte.
    const std::pair<const char*, std::string> users[] = {{"a text that grows", std::string(300, 'g')},
                                                         {"a text that shrinks", "s"},
                                                         {"a text one byte longer", "somebody9"},
                                                         {"a text one byte shorter", "somebod"}};
    const std::pair<const char*, bool> disks[] = {{"room had ahead", true}, {"no fallocate", false}};
    for (const auto& form : texts) {
        for (const auto& [change, user] : users) {
            for (const auto& [disk, fallocates] : disks) {
                const std::string old = text(form, "somebody", "45");
                const std::string expected = text(form, user, "30");
                for (int killedAt = 0;; ++killedAt) {
                    SCOPED_TRACE(std::string(change) + ", " + disk + ", killed before call " + std::to_string(killedAt) +
                                 ": " + old);
                    ASSERT_LT(killedAt, 20) << "the writer never ended";
                    Store(old);
                    const std::string file = fs::canonical(path_).string();
                    const pid_t writer =
                        StartWithoutRightsToTheFolder(folder_, path_, [&, &user = user, &fallocates = fallocates] {
                            if (!fallocates)
                                InjectFault({TFileCall::Fallocate, file, EOPNOTSUPP, 0});
                            int calls = 0;
                            BeforeCall([&](TFileCall, const std::string& path) {
                                if (path == file && calls++ == killedAt)
                                    ::kill(::getpid(), SIGKILL);
                            });
                            const auto failure = FailureOf([&] {
                                TIniFile(path_).WriteStrings({{"LastVisit", "User", user}, {"LastVisit", "Minutes", "30"}});
                            });
                            return failure.empty() ? 0 : 1;
                        });
                    const int result = EndWithoutRightsToTheFolder(folder_, writer);
                    const std::string now = Stored();
                    EXPECT_EQ(now.find('\0'), std::string::npos) << "a zero byte";
                    const TIniFile ini(path_);
                    const auto values = std::pair(ini.ReadString("LastVisit", "User", ""),
                                                  ini.ReadInteger("LastVisit", "Minutes", 60));
                    EXPECT_TRUE(values == std::pair(std::string("somebody"), 45) || values == std::pair(user, 30))
                        << values.first.substr(0, 20) << ", " << values.second;
                    EXPECT_EQ(Others(), std::vector<std::string>{});
                    TIniFile(path_).WriteStrings({{"LastVisit", "User", user}, {"LastVisit", "Minutes", "30"}});
                    const std::string next = Stored();
                    EXPECT_TRUE(next == expected || next == expected + form.lineEnd)
                        << "the next write left " << testing::PrintToString(next);
                    if (result != -1) {  // not killed: the write ran to its end
                        EXPECT_EQ(result, 0);
                        EXPECT_EQ(now, expected);
                        break;
                    }
                }
            }
        }
    }
}

// Two writers at once, say two instances of the program: the second waits
// until the first has its whole text in place, then writes its keys into
// that text. The file is never a mix of the two.
TEST_F(IniFileTest, TwoWritersTakeTurns)
{
    const std::string initial = "[LastVisit]\nUser=first\nMinutes=60\n[LoginInfo]\nUsers=first^\nPwds=" +
                                std::string(400, 'f') + "^\n";
    const std::string pwdA = std::string(50, 'a') + "^";
    const std::string pwdB = std::string(600, 'b') + "^" + pwdA;
    const auto writes = [&](const std::string& user, const std::string& minutes, const std::string& users,
                            const std::string& pwds) {
        return [=, this] {
            const auto failure = FailureOf([&] {
                TIniFile(path_).WriteStrings({{"LastVisit", "User", user},
                                              {"LastVisit", "Minutes", minutes},
                                              {"LoginInfo", "Users", users},
                                              {"LoginInfo", "Pwds", pwds}});
            });
            return failure.empty() ? 0 : 1;
        };
    };
    const auto writesA = writes("a", "30", "a^", pwdA);
    const auto writesB = writes("b", "45", "b^a^", pwdB);
    const std::string textB = "[LastVisit]\nUser=b\nMinutes=45\n[LoginInfo]\nUsers=b^a^\nPwds=" + pwdB + "\n";

    using TStart = TStoppedWriter::TStart;
    const std::pair<const char*, TStart> ways[] = {
        {"replaced whole", [](const std::function<int()>& body) { return StartChild(body, false); }},
        {"in place", [this](const std::function<int()>& body) {
             return StartWithoutRightsToTheFolder(folder_, path_, body);
         }}};
    for (const auto& [way, start] : ways) {
        Store(initial);
        const std::string file = fs::canonical(path_).string();
        // The first stops in its flush: the text of the new file, or of the
        // file itself, is in, the rename or the cut still to come.
        TStoppedWriter first(file, writesA, start);
        ASSERT_TRUE(first.Stopped()) << way;
        const pid_t second = start(writesB);
        int secondResult = -1;
        const bool secondEndedFirst = EndsWithin(second, 1000, secondResult);
        EXPECT_FALSE(secondEndedFirst) << way << ": the second writer did not wait for the first";
        EXPECT_EQ(first.Finish(), 0) << way;
        if (!secondEndedFirst)
            secondResult = WaitForChild(second);
        if (!RunningAsRoot())
            ::chmod(folder_.c_str(), 0700);
        EXPECT_EQ(secondResult, 0) << way;
        EXPECT_EQ(Stored(), textB) << way;
        EXPECT_EQ(Others(), std::vector<std::string>{}) << way;
    }
}

// Two writers of a file that is not there yet: the one that makes it
// second takes the first one's file as it finds it.
TEST_F(IniFileTest, TwoWritersOfANewFileKeepEachOthersKeys)
{
    const auto writes = [this](const char* section, const char* key, const char* value) {
        return [=, this] {
            return FailureOf([&] { TIniFile(path_).WriteString(section, key, value); }).empty() ? 0 : 1;
        };
    };
    const auto start = [](const std::function<int()>& body) { return StartChild(body, false); };
    // The first stops in the flush of its new file, before its rename.
    TStoppedWriter first(fs::canonical(folder_).string() + "/user.ini", writes("A", "a", "1"), start);
    ASSERT_TRUE(first.Stopped());
    EXPECT_EQ(WaitForChild(start(writes("B", "b", "2"))), 0);
    EXPECT_EQ(Stored(), "[B]\nb=2\n");
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(Stored(), "[B]\nb=2\n[A]\na=1\n");
    EXPECT_EQ(Others(), std::vector<std::string>{});
}

// A writer waits its turn for a few seconds at most: the program's window
// waits on it. One that does not get it writes nothing and says so.
TEST_F(IniFileTest, AWriterThatDoesNotGetItsTurnFailsInTime)
{
    const std::string old = "[LastVisit]\nUser=old\n";
    Store(old);
    const int held = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another writer, stuck in its turn
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", "new"); }), "Unable to write to " + path_);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(2500));
    EXPECT_LE(waited, std::chrono::seconds(8));
    EXPECT_EQ(Stored(), old);
    EXPECT_EQ(Others(), std::vector<std::string>{});
    ::close(held);
    TIniFile(path_).WriteString("LastVisit", "User", "new");
    EXPECT_EQ(Stored(), "[LastVisit]\nUser=new\n");
}

// A folder that takes the new file but refuses the rename over the old one
// (a shared folder with the sticky bit, the old file someone else's that the
// user may write): the file itself is written, and the new file is gone.
TEST_F(IniFileTest, AFolderThatRefusesTheRenameIsWrittenInPlace)
{
    const auto write = [](const std::string& file) {
        return FailureOf([&] { TIniFile(file).WriteStrings({{"LastVisit", "User", "new"}, {"LastVisit", "Minutes", "45"}}); });
    };
    const std::string expected = "[LastVisit]\nUser=new\nMinutes=45\n";
    if (!RunningAsRoot()) {
        // Only root can make a file of someone else's: the refusal is forced.
        Store("[LastVisit]\nUser=old\n");
        const ino_t kept = Inode(path_);
        InjectFault({TFileCall::Rename, fs::canonical(path_).string(), EPERM, 0});
        EXPECT_EQ(write(path_), "");
        ClearFault();
        EXPECT_EQ(Stored(), expected);
        EXPECT_EQ(Inode(path_), kept);
        EXPECT_EQ(Others(), std::vector<std::string>{});
        return;
    }
    const fs::path shared = folder_ / "shared";
    fs::create_directory(shared);
    ::chmod(folder_.c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    const std::string file = (shared / "user.ini").string();
    std::ofstream(file, std::ios::binary) << "[LastVisit]\nUser=old\n";
    ::chmod(file.c_str(), 0666);
    const ino_t kept = Inode(file);
    EXPECT_EQ(RunAsOtherUser([&] { return write(file).empty() ? 0 : 1; }), 0) << "the write failed";
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    EXPECT_EQ(Inode(file), kept);
    EXPECT_EQ(Mode(file), 0666u);
    EXPECT_EQ(fs::directory_iterator(shared)->path().filename(), "user.ini");
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1) << "the new file stayed";
}

// A file that no new file can replace: one mounted on its own over the
// path (EBUSY), or the rename refused as across file systems (EXDEV). The
// file itself is written.
TEST_F(IniFileTest, AFileTheRenameCannotReplaceIsWrittenInPlace)
{
    const std::string expected = "[LastVisit]\nUser=new\n";
    for (const int error : {EBUSY, EXDEV}) {
        SCOPED_TRACE(std::strerror(error));
        Store("[LastVisit]\nUser=old\n");
        const ino_t kept = Inode(path_);
        InjectFault({TFileCall::Rename, fs::canonical(path_).string(), error, 0});
        EXPECT_EQ(FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", "new"); }), "");
        ClearFault();
        EXPECT_EQ(Stored(), expected);
        EXPECT_EQ(Inode(path_), kept);
        EXPECT_EQ(Others(), std::vector<std::string>{});
    }

    // A real one: a file mounted over user.ini (as a container does).
    const std::string mounted = (folder_ / "mounted.ini").string();
    std::ofstream(mounted, std::ios::binary) << "[LastVisit]\nUser=old\n";
    Store("");
    if (::mount(mounted.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no right to mount here; the forced refusals above stood in for it";
    const auto failure = FailureOf([&] { TIniFile(path_).WriteString("LastVisit", "User", "new"); });
    ::umount2(path_.c_str(), MNT_DETACH);
    EXPECT_EQ(failure, "");
    std::ifstream in(mounted, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    EXPECT_EQ(Others(), std::vector<std::string>{"mounted.ini"});
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const std::string old = "[LastVisit]\nUser=old\n";
    Store(old);
    ::chmod(path_.c_str(), 0200);  // the user may write it but not read it
    const std::string expected = "Unable to write to " + path_;
    auto attempt = [&] {
        TIniFile ini(path_);
        if (ini.ReadString("LastVisit", "User", "d") != "d")
            return 1;
        return FailureOf([&] { ini.WriteString("LastVisit", "Minutes", "60"); }) == expected ? 0 : 2;
    };
    int result = 0;
    if (RunningAsRoot()) {
        // Mode bits do not stop root: the user who tries is someone else.
        ASSERT_EQ(::chown(folder_.c_str(), OtherUid, OtherGid), 0);
        ASSERT_EQ(::chown(path_.c_str(), OtherUid, OtherGid), 0);
        result = RunAsOtherUser(attempt);
    } else {
        result = attempt();
    }
    EXPECT_EQ(result, 0) << "1: read something, 2: no failure or another one";
    ::chmod(path_.c_str(), 0600);
    EXPECT_EQ(Stored(), old);
    EXPECT_EQ(Others(), std::vector<std::string>{});
}

TEST_F(IniFileTest, BytesAreStoredAsGiven)
{
    const std::string gbk = "\xD5\xC5\xC8\xFD^\x81\x5E^";  // double-byte characters, one with "^" as second byte
    TIniFile ini(path_);
    ini.WriteString("LoginInfo", "Users", gbk);
    EXPECT_EQ(ini.ReadString("LoginInfo", "Users", ""), gbk);
}

TEST_F(IniFileTest, AFailedWriteSaysWhere)
{
    const std::string fifo = (folder_ / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder_.string(), (folder_ / "missing" / "user.ini").string(), fifo}) {
        TIniFile ini(path);
        try {
            ini.WriteString("LastVisit", "User", "x");
            ADD_FAILURE() << "no exception for " << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO stays";
}
