/*
 * Tests the password protector, which seals passwords into Base64 text with a key kept in a
 * private file and opens them again, along with the Base64 helpers it uses. Each fixture test gets
 * a temporary folder and points the protector at a key file two folders below it, so the code
 * under test must create those folders and the key. The tests cover round trips, the rule that
 * only sealing creates a key, how a spoiled or unreadable key file is refused but left untouched,
 * how loose permissions are narrowed, how a new key is written under a temporary name and flushed
 * to disk, and where the default key file lives.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "FileCallLog.h"
#include "FileTrouble.h"
#include "PasswordProtector.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

class PasswordProtectorTest : public WithTempFolder {
protected:
    void SetUp() override
    {
        WithTempFolder::SetUp();
        // Neither folder above the key exists yet, so the first Protect must create both of them
        // as well as the key.
        keyFile_ = (folder_ / ".config" / "velmora" / "password.key").string();
    }

    // Only the permission bits are kept, masked with 0777, so the file type bits do not spoil
    // comparisons such as 0600; if stat fails, the zeroed struct gives 0.
    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // The whole file is read in binary mode, so a trailing line break or NUL byte is kept and
        // compared exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string keyFile_;
};

TEST_F(PasswordProtectorTest, SealsAndOpensAnyPassword)
{
    TPasswordProtector protector(keyFile_);
    // The cases are the empty password, non-ASCII bytes with quotes, 300 bytes, and an embedded
    // NUL, which the length argument keeps as 3 bytes.
    for (const std::string& password : {std::string(), std::string("secret"), std::string("\xC3\xDC\xC2\xEB^\"'"),
                                       std::string(300, 'p'), std::string("a\0b", 3)}) {
        const std::string item = protector.Protect(password);
        EXPECT_FALSE(item.empty());
        // The sealed item may use only the standard Base64 alphabet and '=' padding, so it can be
        // stored as plain text.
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
    // Opening 60 bytes of Base64 with no key on disk gives nothing and creates no key, and a
    // missing key does not count as refused.
    EXPECT_EQ(protector.Unprotect(Base64Encode(std::string(60, 'x'))), std::nullopt);
    EXPECT_FALSE(fs::exists(keyFile_)) << "reading alone makes no key";
    EXPECT_FALSE(protector.KeyRefused()) << "no key yet: sealing makes one";

    const std::string item = protector.Protect("secret");
    ASSERT_TRUE(fs::exists(keyFile_));
    // The key is exactly 32 bytes and private to the user: 0600 for the file and 0700 for the
    // folder that holds it.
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
    // Flipping the lowest bit of the last decoded byte keeps the item well formed, so opening it
    // must fail on its contents, not on its form.
    std::string tampered = *Base64Decode(item);
    tampered.back() ^= 1;
    // A second protector with a key file of its own shows that an item sealed with one key does
    // not open with another.
    TPasswordProtector stranger((folder_ / "other.key").string());
    stranger.Protect("x");  // a key of its own

    // Plain text, valid Base64 that was never sealed, empty input, the tampered item, the item cut
    // by four characters, and the item with a trailing newline all give nothing.
    for (const std::string& text : {std::string("secret"), std::string("c2VjcmV0"), std::string(""),
                                    Base64Encode(tampered), item.substr(0, item.size() - 4), item + "\n"})
        EXPECT_EQ(protector.Unprotect(text), std::nullopt) << text;
    EXPECT_EQ(stranger.Unprotect(item), std::nullopt);
}

// The text of the std::runtime_error that `run` throws; empty for none.
template <class F>
std::string FailureOf(F&& run)
{
    // Only std::runtime_error is caught; any other exception escapes and fails the test.
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The key file is the only thing that opens what was sealed with it: whatever
// is wrong with it, it is never replaced or changed; sealing fails and says
// what is wrong, opening gives nothing, and the key is refused (what it
// sealed waits for it to be put right).
struct SpoiledKey {
    // The case name, which is also the gtest name.
    const char* name;
    // Damages the key file after the key has been made and its modes loosened.
    std::function<void(const fs::path& keyFile)> spoil;
    // Text that the failure from Protect must contain.
    const char* problem;
    // Cases that chown to another user are skipped unless the test runs as root.
    bool needsRoot;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const SpoiledKey& c, std::ostream* os)
{
    *os << c.name;
}

class SpoiledKeyFile : public PasswordProtectorTest, public ::testing::WithParamInterface<SpoiledKey> {};

TEST_P(SpoiledKeyFile, IsNeverReplacedAndSealsNothing)
{
    if (GetParam().needsRoot && !RunningAsRoot())
        GTEST_SKIP() << "only root can give a file to another user";
    TPasswordProtector protector(keyFile_);
    const std::string item = protector.Protect("secret");
    // The key is saved so it can be written back at the end, showing that refusing it lost
    // nothing.
    const std::string key = Contents(keyFile_);
    const fs::path folder = fs::path(keyFile_).parent_path();

    // Others may read both: a key that is refused is not even made private.
    ::chmod(keyFile_.c_str(), 0640);
    ::chmod(folder.c_str(), 0750);
    // File contents and modes are captured right after spoiling and checked again after the failed
    // calls, so any write, replacement or chmod by the protector shows up.
    GetParam().spoil(keyFile_);
    // A folder in the key's place has no contents to read, hence the placeholder text.
    const std::string spoiled = fs::is_regular_file(keyFile_) ? Contents(keyFile_) : std::string("<no file>");
    const unsigned spoiledMode = Mode(keyFile_);
    const unsigned folderMode = Mode(folder.string());
    const std::string failure = FailureOf([&] { protector.Protect("other"); });
    EXPECT_NE(failure.find(keyFile_), std::string::npos) << failure;
    EXPECT_NE(failure.find(GetParam().problem), std::string::npos) << failure;
    EXPECT_EQ(protector.Unprotect(item), std::nullopt);
    // The refusal is reported by this instance after both the failed Protect and the Unprotect.
    EXPECT_TRUE(protector.KeyRefused());
    EXPECT_EQ(fs::is_regular_file(keyFile_) ? Contents(keyFile_) : std::string("<no file>"), spoiled);
    EXPECT_EQ(Mode(keyFile_), spoiledMode) << std::oct << "was " << spoiledMode << ", is " << Mode(keyFile_);
    EXPECT_EQ(Mode(folder.string()), folderMode) << std::oct << "was " << folderMode << ", is " << Mode(folder.string());

    // Put right by hand, the same key opens the item again.
    ::chown(folder.c_str(), ::geteuid(), ::getegid());
    // remove_all also clears a folder put in the key's place; together with giving the folder
    // back, writing the saved bytes restores the original key.
    fs::remove_all(keyFile_);
    std::ofstream(keyFile_, std::ios::binary) << key;
    EXPECT_EQ(protector.Unprotect(item), "secret");
    // Once the key is put right, the same instance opens the item and stops reporting a refusal,
    // so the key is checked again rather than refused for the life of the instance.
    EXPECT_FALSE(protector.KeyRefused());
}

// The first three cases leave a regular file whose length is not 32: 33 bytes after the appended
// newline, 5 for "short", and 0 for the empty file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiledKeyFile,
    ::testing::Values(
        SpoiledKey{"LineBreakAfterTheKey",
                   [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "\n"; },
                   "holds no valid key", false},
        SpoiledKey{"TooShort", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "short"; },
                   "holds no valid key", false},
        SpoiledKey{"Empty", [](const fs::path& f) { std::ofstream(f, std::ios::binary).close(); },
                   "holds no valid key", false},
        SpoiledKey{"AFolderInItsPlace",
                   [](const fs::path& f) {
                       // The file is removed first because create_directory does not replace an
                       // existing file.
                       fs::remove(f);
                       fs::create_directory(f);
                   },
                   "is not a regular file", false},
        SpoiledKey{"AnotherUsersFile", [](const fs::path& f) { ::chown(f.c_str(), OtherUid, OtherGid); },
                   "belongs to another user", true},
        SpoiledKey{"AnotherUsersFolder",
                   [](const fs::path& f) { ::chown(f.parent_path().c_str(), OtherUid, OtherGid); },
                   "belongs to another user", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasswordProtectorTest, AKeyFileThatCannotBeReadIsNeverReplaced)
{
    TPasswordProtector protector(keyFile_);
    const std::string item = protector.Protect("secret");
    ::chmod(keyFile_.c_str(), 0);
    // A fresh instance cannot reuse a key the first one already read. It passes (0) only if it
    // neither opens the item nor makes a new key, and if Protect fails naming both the file and
    // "Unable to read".
    auto attempt = [&] {
        TPasswordProtector mine(keyFile_);
        if (mine.Unprotect(item))
            return 1;
        const std::string failure = FailureOf([&] { mine.Protect("other"); });
        return failure.find(keyFile_) != std::string::npos && failure.find("Unable to read") != std::string::npos
                   ? 0
                   : 2;
    };
    if (RunningAsRoot()) {
        // Mode bits do not stop root: the user whose key it is is someone else.
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            ASSERT_EQ(::chown(entry.path().c_str(), OtherUid, OtherGid), 0);
        // The temporary folder itself is given away as well, since the recursive iterator lists
        // only what is inside it.
        ASSERT_EQ(::chown(folder_.c_str(), OtherUid, OtherGid), 0);
        EXPECT_EQ(RunAsOtherUser(attempt), 0) << "1: opened, 2: no failure or another one";
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            ::chown(entry.path().c_str(), 0, 0);
    } else {
        EXPECT_EQ(attempt(), 0) << "1: opened, 2: no failure or another one";
    }
    ::chmod(keyFile_.c_str(), 0600);
    // With read rights back, the first instance opens the item, which shows that the key was not
    // replaced.
    EXPECT_EQ(protector.Unprotect(item), "secret");
}

TEST_F(PasswordProtectorTest, AKeyOthersMayReadIsMadePrivateBeforeUse)
{
    TPasswordProtector protector(keyFile_);
    const std::string item = protector.Protect("secret");
    const std::string key = Contents(keyFile_);
    const std::string folder = fs::path(keyFile_).parent_path().string();

    ::chmod(keyFile_.c_str(), 0644);
    ::chmod(folder.c_str(), 0755);
    // Using the key to seal and open narrows 0644 and 0755 to 0600 and 0700.
    EXPECT_EQ(protector.Unprotect(protector.Protect("x")), "x");
    EXPECT_EQ(Mode(keyFile_), 0600u);
    EXPECT_EQ(Mode(folder), 0700u);

    ::chmod(keyFile_.c_str(), 0666);
    ::chmod(folder.c_str(), 0777);
    // Opening alone also narrows the modes, from 0666 and 0777, and the key bytes stay the same.
    EXPECT_EQ(protector.Unprotect(item), "secret");
    EXPECT_EQ(Mode(keyFile_), 0600u);
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Contents(keyFile_), key);

    // Rights are only taken away: a key the user keeps read-only stays so.
    ::chmod(keyFile_.c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    EXPECT_EQ(protector.Unprotect(item), "secret");
    // 0444 becomes 0400 and 0555 becomes 0500: the group and other bits are cleared and the owner
    // bits are left as they are.
    EXPECT_EQ(Mode(keyFile_), 0400u);
    EXPECT_EQ(Mode(folder), 0500u);
    ::chmod(folder.c_str(), 0700);
}

// Another instance of the program with the same process id (in a second
// container that shares the home folder) may be writing its own new key at
// the same time: its file is never written into, and no file of ours stays
// behind, whether the key is made or cannot be written.
TEST_F(PasswordProtectorTest, ANewKeyIsWrittenUnderANameOfItsOwn)
{
    const fs::path folder = fs::path(keyFile_).parent_path();
    fs::create_directories(folder);
    // A file named after the key with ".new-" and this process id, holding another writer's
    // partial key.
    const std::string theirs = keyFile_ + ".new-" + std::to_string(::getpid());
    std::ofstream(theirs, std::ios::binary) << "their key, half written";

    // Lists every entry in the key folder other than the key and their file, such as a temporary
    // file left behind.
    const auto others = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != keyFile_ && entry.path() != theirs)
                names.push_back(entry.path().filename().string());
        return names;
    };
    {
        // A limit of 16, half the 32-byte key, applies only inside this block and makes writing
        // the new key fail.
        const TFileSizeLimit limit(16);  // half a key
        const std::string failure = FailureOf([&] { TPasswordProtector(keyFile_).Protect("secret"); });
        EXPECT_NE(failure.find("Unable to create the password key file " + keyFile_), std::string::npos) << failure;
    }
    EXPECT_FALSE(fs::exists(keyFile_));
    EXPECT_EQ(others(), std::vector<std::string>{});

    TPasswordProtector protector(keyFile_);
    EXPECT_EQ(protector.Unprotect(protector.Protect("secret")), "secret");
    // The retry writes a full 32-byte key, while their file keeps its text and nothing else is
    // left in the folder.
    EXPECT_EQ(fs::file_size(keyFile_), 32u);
    EXPECT_EQ(Contents(theirs), "their key, half written");
    EXPECT_EQ(others(), std::vector<std::string>{});
}

// After a power cut right after the first Start, the key must still be there
// to open what was sealed with it: the folders made for it, and the folder
// that it was linked into, reach the disk before it is used.
TEST_F(PasswordProtectorTest, ANewKeyAndItsFoldersReachTheDiskBeforeUse)
{
    // The canonical form of the temporary folder is taken so its path can be compared with the
    // flushed paths.
    const fs::path home = fs::canonical(folder_);
    // The log is cleared so that only the flushes made by this Protect count.
    ClearFileCallLog();
    TPasswordProtector(keyFile_).Protect("secret");
    const auto flushed = FlushedPaths();
    const auto flushedAt = [&](const fs::path& path) {
        // The index of the first flush of a path, or the count of flushes if the path was never
        // flushed.
        return std::find(flushed.begin(), flushed.end(), path.string()) - flushed.begin();
    };
    const auto count = static_cast<std::ptrdiff_t>(flushed.size());
    const fs::path keyFolder = home / ".config" / "velmora";
    EXPECT_LT(flushedAt(home), count) << "holds the new .config";
    EXPECT_LT(flushedAt(home / ".config"), count) << "holds the new velmora";
    EXPECT_LT(flushedAt(keyFolder), count) << "holds the key";
    // Matching is by prefix, so a flush of the key under a temporary name that starts with the
    // key's path also counts.
    const auto keyFlushed = std::find_if(flushed.begin(), flushed.end(), [&](const std::string& path) {
        return path.rfind((keyFolder / "password.key").string(), 0) == 0;
    });
    // The key must be flushed before its folder, whose flush makes the link to the key durable.
    EXPECT_LT(keyFlushed - flushed.begin(), flushedAt(keyFolder)) << "the key itself first";
}

TEST_F(PasswordProtectorTest, FailureNamesTheKeyFileNotThePassword)
{
    // A regular file sits where a folder is needed, so creating the key's folders must fail.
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
    // The expected home comes from the password database entry for the real user id.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const char* home = std::getenv("HOME");
    // An unset HOME is put back as an empty string rather than left unset.
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", folder_.c_str(), 1);  // $HOME does not count
    // HOME points at the temporary folder during this call, so a key file there would show that
    // the environment was used.
    const std::string key = TPasswordProtector::DefaultKeyFile();
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(key, std::string(user->pw_dir) + "/.config/velmora/password.key");
}

TEST(Base64, FollowsRfc4648)
{
    // The RFC 4648 test vectors, plus one case whose encoding uses '+' and '/'.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    // These are rejected: missing padding, too little padding, nonzero leftover bits before
    // padding ("Zh=="), a character outside the alphabet, whitespace, and the URL-safe '-' and
    // '_'.
    for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9v!", "Zm9v\n", "Zm 9v", "-_8="})
        EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}
