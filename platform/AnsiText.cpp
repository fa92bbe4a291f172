/*
 * Byte-level helpers for 8-bit text in which a lead byte (IsLeadByte) starts a two-byte character:
 * case folding and comparison limited to A to Z, splitting into fields, removing a pattern, and
 * parsing integers. Splitting and removal step over whole characters, so a byte inside a two-byte
 * character is never taken as a separator or as the start of a match.
 */
#include "AnsiText.h"

#include "Cp936.h"

namespace {

char UpperAZ(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string LowerAnsi(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return out;
}

// A two-byte character must match exactly, while single bytes ignore a to z case, so "Ab" equals
// "aB".
bool SameTextAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsLeadByte(a[i]) && i + 1 < a.size()) {
            // Equal lead bytes make b's character double-byte too.
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (UpperAZ(a[i]) != UpperAZ(b[i])) {
            return false;
        }
    }
    return true;
}

// Folds every byte alike, with no regard to lead bytes.
bool SameBytesAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAZ(a[i]) != UpperAZ(b[i]))
            return false;
    return true;
}

std::vector<std::string> SplitAtSeparators(std::string_view text, char sep)
{
    // Anything after an embedded NUL is ignored.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> parts;
    const size_t n = text.size();
    auto isBreak = [sep](char c) { return c == sep || c == '\r' || c == '\n'; };
    // Width of the character at i: a lead byte with a byte after it is two.
    auto width = [&](size_t i) -> size_t { return (IsLeadByte(text[i]) && i + 1 < n) ? 2 : 1; };

    size_t i = 0;
    while (i < n) {
        // A run of separators, CR or LF is skipped whole, so no empty part is produced: "a||b|"
        // gives "a" and "b".
        while (i < n && isBreak(text[i]))
            ++i;
        if (i >= n)
            break;
        size_t start = i;
        char quote = 0;
        while (i < n) {
            char c = text[i];
            // Inside quotes a separator does not break the part, and the quotes stay in it:
            // 'a="x|y"|b' gives 'a="x|y"' and 'b'. An unclosed quote runs to the end.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (isBreak(c)) {
                break;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
            i += width(i);
        }
        if (i > start)
            parts.emplace_back(text.substr(start, i - start));
    }
    return parts;
}

std::string RemoveAll(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Matches start only at character starts, and the text is not scanned again after a
        // removal: removing "ab" from "aabb" leaves "ab".
        if (text.compare(i, pattern.size(), pattern) == 0) {
            i += pattern.size();
            continue;
        }
        size_t w = (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
        out.append(text.substr(i, w));
        i += w;
    }
    return out;
}

std::optional<int32_t> TryStrToInt(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    size_t hexStart = 0;
    // A lone '$', 'x' or 'X', or a leading "0x", marks hexadecimal. Up to 8 digits are accepted
    // and the result wraps to 32 bits, so "$FFFFFFFF" gives -1.
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
        hexStart = 1;
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexStart = 2;

    if (hexStart) {
        std::string_view digits = rest.substr(hexStart);
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        uint32_t value = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        if (negative)
            value = 0u - value;
        return static_cast<int32_t>(value);
    }

    if (rest.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping just past 2147483648 keeps the sum from overflowing. That value itself passes,
        // so "-2147483648" parses, while "2147483648" fails at the range check.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t StrToIntDef(std::string_view text, int32_t fallback)
{
    // Any text that TryStrToInt rejects, such as "" or "12a", gives the fallback.
    return TryStrToInt(text).value_or(fallback);
}
