#include "PasswordProtector.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t KeySize = crypto_secretbox_KEYBYTES;

std::runtime_error KeyFailure(const std::string& keyFile)
{
    return std::runtime_error("Unable to use the password key file " + keyFile);
}

// Creates every missing folder on the way to `path` (not `path` itself).
void MakeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return;  // the key file's own creation reports the failure
    }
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

std::optional<std::string> TPasswordProtector::LoadKey() const
{
    if (keyFile_.empty())
        return std::nullopt;
    const int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string key(KeySize + 1, '\0');
    size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != KeySize)
        return std::nullopt;
    key.resize(KeySize);
    return key;
}

std::string TPasswordProtector::LoadOrCreateKey()
{
    if (auto key = LoadKey())
        return *key;
    if (keyFile_.empty())
        throw std::runtime_error("Unable to find the home folder for the password key file");

    MakeParentFolders(keyFile_);
    std::string key(KeySize, '\0');
    ::randombytes_buf(key.data(), key.size());

    // A new file; when another instance made it meanwhile, use its key.
    int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (!WriteKeyFile(fd, key))
            throw KeyFailure(keyFile_);
        return key;
    }
    if (errno != EEXIST)
        throw KeyFailure(keyFile_);
    if (auto theirs = LoadKey())
        return *theirs;

    // A key file that holds no usable key opens nothing: replace it.
    const std::string fresh = keyFile_ + ".new";
    fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !WriteKeyFile(fd, key) || ::rename(fresh.c_str(), keyFile_.c_str()) != 0) {
        ::unlink(fresh.c_str());
        throw KeyFailure(keyFile_);
    }
    return key;
}

std::string TPasswordProtector::Protect(std::string_view password)
{
    const std::string key = LoadOrCreateKey();
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    unsigned char* nonce = sealed.data();
    ::randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    ::crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                            reinterpret_cast<const unsigned char*>(key.data()));
    return Base64Encode({reinterpret_cast<const char*>(sealed.data()), sealed.size()});
}

std::optional<std::string> TPasswordProtector::Unprotect(std::string_view item)
{
    const auto sealed = Base64Decode(item);
    constexpr size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!sealed || sealed->size() < overhead)
        return std::nullopt;
    const auto key = LoadKey();
    if (!key)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed->data());
    std::string password(sealed->size() - overhead, '\0');
    if (::crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                     bytes + crypto_secretbox_NONCEBYTES,
                                     sealed->size() - crypto_secretbox_NONCEBYTES, bytes,
                                     reinterpret_cast<const unsigned char*>(key->data())) != 0)
        return std::nullopt;
    return password;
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
