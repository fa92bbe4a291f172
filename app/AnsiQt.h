#pragma once
// Between Qt's UTF-16 texts and the program's 8-bit texts (code page 936).

#include <QString>
#include <string>
#include <string_view>

#include "Cp936.h"

inline std::string ToAnsi(const QString& text)
{
    return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}

inline QString FromAnsi(std::string_view text)
{
    const std::u16string wide = AnsiToWide(text);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}
