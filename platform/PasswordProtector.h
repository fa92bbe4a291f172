#pragma once
// Keeps saved passwords unreadable to anyone but the user: each password is
// sealed (libsodium secretbox, a fresh random nonce in front of the sealed
// bytes) with a random 32-byte key that lives in a file of the user's own,
// and written as one line of standard Base64 (RFC 4648).
//
// The key file is ~/.config/velmora/password.key in the home directory that
// the password database gives for the current user (not $HOME); it is
// created on first use, readable by the user alone (file 0600, folder 0700).
// An existing key file is the only key that opens what was sealed with it,
// so it is never replaced or changed: one that cannot be read, holds no key
// of exactly 32 bytes, is no regular file, or belongs (it or its folder) to
// another user makes sealing fail with an error that names the file and
// what is wrong, and is left exactly as it is. A key file or folder of the
// user's own that others may use loses their rights before its key is used
// (the user's own rights stay as they are). A new key and the folders made
// for it reach the disk before the key is used.

#include <optional>
#include <string>
#include <string_view>

class TPasswordProtector {
public:
    // keyFile empty: the user's own key file.
    explicit TPasswordProtector(std::string keyFile = {});

    const std::string& KeyFile() const { return keyFile_; }

    // The sealed password as Base64: never empty, never holds "^" or a
    // quotation mark. Creates the key file when there is none. Throws
    // std::runtime_error (naming the key file and what is wrong with it,
    // never the password) when the key cannot be had.
    std::string Protect(std::string_view password);

    // Whether there is a key file that cannot be used as it is (damaged,
    // say): sealing fails and says why, and what it sealed opens once it is
    // put right. No key file at all is not refused: sealing makes a new key,
    // which opens nothing that was sealed before. Reading a key that can be
    // used makes it private, as sealing and opening do.
    bool KeyRefused();

    // The password sealed in `item`, or nothing when the item is not valid
    // Base64, or does not open with this user's key, or there is no usable key.
    std::optional<std::string> Unprotect(std::string_view item);

    // Whether the item has the form that Protect writes: standard Base64 of
    // at least a nonce and a tag, so 56 characters or more. Every item
    // sealed with any key has it; a plain password only when it happens to
    // be such a text.
    static bool HasSealedForm(std::string_view item);

    // The user's own key file.
    static std::string DefaultKeyFile();

private:
    std::string LoadOrCreateKey();

    std::string keyFile_;
};

// Standard Base64 with padding; Base64Decode gives nothing for a text that is
// not exactly that (other characters, missing padding, stray bits).
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);
