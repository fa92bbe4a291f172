#pragma once
// Conversion between the program's 8-bit texts (code page 936, GBK) and the
// UTF-16 texts of the document model and of Qt.

#include <string>
#include <string_view>

// UTF-16 to code page 936; a character the code page lacks becomes "?".
std::string WideToAnsi(std::u16string_view text);

// Code page 936 to UTF-16; a byte sequence that is not valid becomes "?".
std::u16string AnsiToWide(std::string_view text);

// UTF-8 (the encoding of this program's source files) to code page 936.
// For the program's own fixed texts: convert once, keep the result.
std::string Utf8ToAnsi(std::string_view utf8);

// Code page 936 to UTF-8, for diagnostics and tests.
std::string AnsiToUtf8(std::string_view text);

// A byte that begins a double-byte character of code page 936.
inline bool IsLeadByte(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}
