#include "PasswordProtector.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "FlushFolder.h"
#include "FolderOf.h"

namespace {

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;
// What sealing adds to a password: the nonce in front and the tag.
constexpr size_t SealOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// The bytes of an item in the form that Protect writes; nothing for any
// other text.
std::optional<std::string> SealedBytes(std::string_view item)
{
    auto bytes = Base64Decode(item);
    if (!bytes || bytes->size() < SealOverhead)
        return std::nullopt;
    return bytes;
}

std::string SystemText(int error)
{
    return std::strerror(error);
}

// Creates every missing folder on the way to `path` (not `path` itself);
// each new one reaches the disk with the folder that holds it.
void MakeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) == 0)
            FlushFolder(FolderOf(folder));
        else if (errno != EEXIST)
            return;  // the key file's own creation reports the failure
    }
}

// What is wrong with the key file's folder: it must be the user's own.
std::optional<std::string> FolderProblem(const std::string& keyFile)
{
    struct stat info {};
    if (::stat(FolderOf(keyFile).c_str(), &info) != 0)
        return "Unable to reach the folder of the password key file " + keyFile + ": " + SystemText(errno);
    if (info.st_uid != ::geteuid())
        return "The folder of the password key file " + keyFile + " belongs to another user";
    return std::nullopt;
}

// Others lose their rights to the folder of a key about to be used; the
// user's own rights are left as they are (rights are taken, never given).
std::optional<std::string> MakeFolderPrivate(const std::string& keyFile)
{
    const std::string folder = FolderOf(keyFile);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return "Unable to reach the folder of the password key file " + keyFile + ": " + SystemText(errno);
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), info.st_mode & 0700) != 0)
        return "Unable to make the folder of the password key file " + keyFile + " private: " + SystemText(errno);
    return std::nullopt;
}

// Reads up to size bytes; -1 on a read error.
ssize_t ReadUpTo(int fd, char* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// What the key file gave: its key, or that there is no file, or what is
// wrong with the one there is.
struct TKeyRead {
    std::optional<std::string> Key;
    bool Missing = false;
    std::string Problem;
};

TKeyRead ReadKey(const std::string& keyFile)
{
    TKeyRead result;
    if (keyFile.empty()) {
        result.Problem = "Unable to find the home folder for the password key file";
        return result;
    }
    // What the last failing call says (errno read when called).
    const auto unreadable = [&] { return "Unable to read the password key file " + keyFile + ": " + SystemText(errno); };
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.Missing = errno == ENOENT;
        result.Problem = unreadable();
        return result;
    }
    const std::string named = "The password key file " + keyFile;
    struct stat info {};
    std::string key(KeySize + 1, '\0');
    ssize_t got = 0;
    // Everything is checked before anything changes: a key file that is
    // refused keeps its mode, and so does its folder.
    if (::fstat(fd, &info) != 0) {
        result.Problem = unreadable();
    } else if (!S_ISREG(info.st_mode)) {
        result.Problem = named + " is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        result.Problem = named + " belongs to another user";
    } else if (auto problem = FolderProblem(keyFile)) {
        result.Problem = *problem;
    } else if ((got = ReadUpTo(fd, key.data(), key.size())) < 0) {
        result.Problem = unreadable();
    } else if (static_cast<size_t>(got) != KeySize || info.st_size != static_cast<off_t>(KeySize)) {
        result.Problem = named + " holds no valid key (" + std::to_string(info.st_size) + " bytes, a key has " +
                         std::to_string(KeySize) + ")";
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
        result.Problem = "Unable to make the password key file " + keyFile + " private: " + SystemText(errno);
    } else if (auto problem = MakeFolderPrivate(keyFile)) {
        result.Problem = *problem;
    } else {
        key.resize(KeySize);
        result.Key = std::move(key);
    }
    ::close(fd);
    return result;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A name no one is likely to have chosen: 16 random hexadecimal digits.
std::string RandomName()
{
    unsigned char bytes[8];
    ::randombytes_buf(bytes, sizeof bytes);
    char text[2 * sizeof bytes + 1];
    ::sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

// Writes the key into a new file; false when it could not be written whole.
bool WriteKeyFile(int fd, const std::string& key)
{
    const bool ok = ::fchmod(fd, 0600) == 0 &&
                    WriteAll(fd, reinterpret_cast<const unsigned char*>(key.data()), key.size()) &&
                    ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

TPasswordProtector::TPasswordProtector(std::string keyFile)
    : keyFile_(keyFile.empty() ? DefaultKeyFile() : std::move(keyFile))
{
    if (::sodium_init() < 0)
        throw std::runtime_error("Unable to start the password protection");
}

std::string TPasswordProtector::DefaultKeyFile()
{
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_dir || !*user->pw_dir)
        return {};
    return std::string(user->pw_dir) + "/.config/velmora/password.key";
}

std::string TPasswordProtector::LoadOrCreateKey()
{
    auto found = ReadKey(keyFile_);
    if (found.Key)
        return *found.Key;
    if (!found.Missing)
        throw std::runtime_error(found.Problem);

    MakeParentFolders(keyFile_);
    if (auto problem = FolderProblem(keyFile_))
        throw std::runtime_error(*problem);
    if (auto problem = MakeFolderPrivate(keyFile_))
        throw std::runtime_error(*problem);
    std::string key(KeySize, '\0');
    ::randombytes_buf(key.data(), key.size());

    // Written whole under a name of its own, then linked into place: no one
    // reads half a key, and a key file that another instance made meanwhile
    // is kept and used. The name is random and never taken over: another
    // instance with the same process id (in a second container that shares
    // the home folder) may be writing its own new key beside this one.
    std::string fresh;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        fresh = keyFile_ + ".new-" + RandomName();
        fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    const auto unableToCreate = [&](int error) {
        return std::runtime_error("Unable to create the password key file " + keyFile_ + ": " + SystemText(error));
    };
    if (fd < 0)
        throw unableToCreate(errno);
    const bool linked = WriteKeyFile(fd, key) && ::link(fresh.c_str(), keyFile_.c_str()) == 0;
    const int error = errno;
    ::unlink(fresh.c_str());
    if (linked) {
        // The key reaches the disk under its name before anything is sealed
        // with it.
        FlushFolder(FolderOf(keyFile_));
        return key;
    }
    if (error == EEXIST) {
        found = ReadKey(keyFile_);
        if (found.Key)
            return *found.Key;
        throw std::runtime_error(found.Problem);
    }
    throw unableToCreate(error);
}

bool TPasswordProtector::KeyRefused()
{
    const auto found = ReadKey(keyFile_);
    return !found.Key && !found.Missing;
}

std::string TPasswordProtector::Protect(std::string_view password)
{
    const std::string key = LoadOrCreateKey();
    std::vector<unsigned char> sealed(SealOverhead + password.size());
    unsigned char* nonce = sealed.data();
    ::randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    ::crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                            reinterpret_cast<const unsigned char*>(key.data()));
    return Base64Encode({reinterpret_cast<const char*>(sealed.data()), sealed.size()});
}

std::optional<std::string> TPasswordProtector::Unprotect(std::string_view item)
{
    const auto sealed = SealedBytes(item);
    if (!sealed)
        return std::nullopt;
    const auto key = ReadKey(keyFile_).Key;
    if (!key)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
    std::string password(sealed->size() - SealOverhead, '\0');
    if (::crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                     bytes + crypto_secretbox_NONCEBYTES,
                                     sealed->size() - crypto_secretbox_NONCEBYTES, bytes,
                                     reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return std::nullopt;
    return password;
}

bool TPasswordProtector::HasSealedForm(std::string_view item)
{
    return SealedBytes(item).has_value();
}

std::string Base64Encode(std::string_view bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    ::sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the closing zero byte
    return text;
}

std::optional<std::string> Base64Decode(std::string_view text)
{
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    if (::sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                            text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}
