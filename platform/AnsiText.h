#pragma once
// Rules for the program's 8-bit texts (code page 936): lower-casing, case
// folding, splitting at a separator, removing a text, reading an integer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Byte by byte, each byte from 'A' to 'Z' becomes the byte 0x20 higher; every
// other byte stays, also the second byte of a double-byte character. The
// length never changes.
std::string LowerAnsi(std::string_view text);

// The same text once the letters a to z, on either side, are taken as their
// capitals: equal in length, single-byte characters equal after that
// folding, double-byte characters equal byte for byte (their second byte is
// never folded, so "王昇" and "王昻" stay two names). Nothing trimmed.
bool SameTextAZ(std::string_view a, std::string_view b);

// Equal in length and in every byte once every byte from a to z, on either
// side, is taken as its capital, also the second byte of a double-byte
// character. Nothing else is folded, nothing trimmed.
bool SameBytesAZ(std::string_view a, std::string_view b);

// The non-empty parts of `text` at the separator character `sep`.
// A zero byte ends the text. Before each part every sep, CR and LF is
// skipped; a part runs to the next sep, CR or LF outside a quoted stretch
// (opened by a double quote or an apostrophe, closed by the same character,
// quotes kept in the part; an unclosed stretch runs to the end). A
// double-byte character is one character: its second byte is never taken
// for sep, CR, LF or a quote. Nothing is trimmed.
std::vector<std::string> SplitAtSeparators(std::string_view text, char sep);

// `text` with every occurrence of `pattern` removed: scanned from left to
// right, matches taken only where a character begins, never overlapping.
std::string RemoveAll(std::string_view text, std::string_view pattern);

// The whole text as a signed 32-bit integer: an optional "+" or "-", then
// decimal digits within the 32-bit range, or hexadecimal digits after "$",
// "x", "X", "0x" or "0X" (up to 8 of them, taken as 32 bits). Anything else,
// an empty text included, gives nothing.
std::optional<int32_t> TryStrToInt(std::string_view text);

// TryStrToInt, or `fallback` when the text is not an integer.
int32_t StrToIntDef(std::string_view text, int32_t fallback);
