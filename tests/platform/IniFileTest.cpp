#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "IniFile.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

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
    ini.WriteString("LoginInfo", "Users", "Li^");
    ini.WriteString("LoginInfo", "Pwds", "c2VjcmV0^");
    EXPECT_EQ(Stored(), "[LastVisit]\nUser=Li\nMinutes=60\n[LoginInfo]\nUsers=Li^\nPwds=c2VjcmV0^\n");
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

TEST_F(IniFileTest, BytesAreStoredAsGiven)
{
    const std::string gbk = "\xD5\xC5\xC8\xFD^\x81\x5E^";  // double-byte characters, one with "^" as second byte
    TIniFile ini(path_);
    ini.WriteString("LoginInfo", "Users", gbk);
    EXPECT_EQ(ini.ReadString("LoginInfo", "Users", ""), gbk);
}

TEST_F(IniFileTest, AFailedWriteSaysWhere)
{
    for (const std::string& path : {folder_.string(), (folder_ / "missing" / "user.ini").string()}) {
        TIniFile ini(path);
        try {
            ini.WriteString("LastVisit", "User", "x");
            ADD_FAILURE() << "no exception for " << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
    }
}
