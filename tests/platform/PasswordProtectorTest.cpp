#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PasswordProtector.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

class PasswordProtectorTest : public WithTempFolder {
protected:
    void SetUp() override
    {
        WithTempFolder::SetUp();
        keyFile_ = (folder_ / ".config" / "velmora" / "password.key").string();
    }

    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    std::string keyFile_;
};

TEST_F(PasswordProtectorTest, SealsAndOpensAnyPassword)
{
    TPasswordProtector protector(keyFile_);
    for (const std::string& password : {std::string(), std::string("secret"), std::string("\xC3\xDC\xC2\xEB^\"'"),
                                       std::string(300, 'p'), std::string("a\0b", 3)}) {
        const std::string item = protector.Protect(password);
        EXPECT_FALSE(item.empty());
        EXPECT_EQ(item.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos)
            << item;
        EXPECT_EQ(protector.Unprotect(item), password);
    }
    // A fresh nonce every time: the same password never reads the same.
    EXPECT_NE(protector.Protect("secret"), protector.Protect("secret"));
}

TEST_F(PasswordProtectorTest, CreatesAPrivateKeyFileOnFirstUseOnly)
{
    TPasswordProtector protector(keyFile_);
    EXPECT_EQ(protector.Unprotect(Base64Encode(std::string(60, 'x'))), std::nullopt);
    EXPECT_FALSE(fs::exists(keyFile_)) << "reading alone makes no key";

    const std::string item = protector.Protect("secret");
    ASSERT_TRUE(fs::exists(keyFile_));
    EXPECT_EQ(fs::file_size(keyFile_), 32u);
    EXPECT_EQ(Mode(keyFile_), 0600u);
    EXPECT_EQ(Mode((folder_ / ".config" / "velmora").string()), 0700u);

    // Another instance (the next start of the program) uses the same key.
    EXPECT_EQ(TPasswordProtector(keyFile_).Unprotect(item), "secret");
}

TEST_F(PasswordProtectorTest, WhatDoesNotOpenIsNoPassword)
{
    TPasswordProtector protector(keyFile_);
    const std::string item = protector.Protect("secret");
    std::string tampered = *Base64Decode(item);
    tampered.back() ^= 1;
    TPasswordProtector stranger((folder_ / "other.key").string());
    stranger.Protect("x");  // a key of its own

    for (const std::string& text : {std::string("secret"), std::string("c2VjcmV0"), std::string(""),
                                    Base64Encode(tampered), item.substr(0, item.size() - 4), item + "\n"})
        EXPECT_EQ(protector.Unprotect(text), std::nullopt) << text;
    EXPECT_EQ(stranger.Unprotect(item), std::nullopt);
}

TEST_F(PasswordProtectorTest, ReplacesAKeyFileThatHoldsNoKey)
{
    fs::create_directories(fs::path(keyFile_).parent_path());
    std::ofstream(keyFile_) << "short";
    TPasswordProtector protector(keyFile_);
    const std::string item = protector.Protect("secret");
    EXPECT_EQ(fs::file_size(keyFile_), 32u);
    EXPECT_EQ(protector.Unprotect(item), "secret");
}

TEST_F(PasswordProtectorTest, FailureNamesTheKeyFileNotThePassword)
{
    const std::string blocked = (folder_ / "file" / "password.key").string();
    std::ofstream((folder_ / "file").string()) << "a file where a folder should be";
    TPasswordProtector protector(blocked);
    try {
        protector.Protect("secret");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(blocked), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
}

TEST_F(PasswordProtectorTest, DefaultKeyFileIsInTheUsersHomeFromThePasswordDatabase)
{
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", folder_.c_str(), 1);  // $HOME does not count
    const std::string key = TPasswordProtector::DefaultKeyFile();
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(key, std::string(user->pw_dir) + "/.config/velmora/password.key");
}

TEST(Base64, FollowsRfc4648)
{
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9v!", "Zm9v\n", "Zm 9v", "-_8="})
        EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}
