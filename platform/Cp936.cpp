#include "Cp936.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace {

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; at a sequence the target lacks (or the source
    // does not hold validly) writes `replacement` and skips what
    // `skip(in, left)` says. Returns the output bytes.
    template <class Skip>
    std::string Run(const char* in, size_t inLeft, std::string_view replacement, Skip skip)
    {
        std::string out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> buf(inLeft * 2 + 16);
        while (inLeft > 0) {
            char* outPtr = buf.data();
            size_t outLeft = buf.size();
            size_t rc = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buf.data(), outPtr - buf.data());
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut off at the end).
            out.append(replacement);
            size_t n = skip(in, inLeft);
            in += n;
            inLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// Bytes of the UTF-16LE character at `in`: 4 for a surrogate pair, else 2.
size_t Utf16CharBytes(const char* in, size_t left)
{
    if (left < 2)
        return left;
    auto unit = static_cast<uint16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        auto next = static_cast<uint16_t>(static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
        if (next >= 0xDC00 && next <= 0xDFFF)
            return 4;
    }
    return 2;
}

// Bytes of the code page 936 character at `in`.
size_t AnsiCharBytes(const char* in, size_t left)
{
    return (left >= 2 && IsLeadByte(in[0])) ? 2 : 1;
}

// Bytes of the UTF-8 character at `in` (1 for a stray byte).
size_t Utf8CharBytes(const char* in, size_t left)
{
    auto b = static_cast<unsigned char>(in[0]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return n <= left ? n : left;
}

std::u16string FromUtf16LeBytes(const std::string& bytes)
{
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string ToUtf16LeBytes(std::u16string_view text)
{
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

const std::string_view kQuestionUtf16Le("?\0", 2);

} // namespace

std::string WideToAnsi(std::u16string_view text)
{
    if (text.empty())
        return {};
    thread_local Converter conv("CP936", "UTF-16LE");
    std::string bytes = ToUtf16LeBytes(text);
    return conv.Run(bytes.data(), bytes.size(), "?", Utf16CharBytes);
}

std::u16string AnsiToWide(std::string_view text)
{
    if (text.empty())
        return {};
    thread_local Converter conv("UTF-16LE", "CP936");
    return FromUtf16LeBytes(conv.Run(text.data(), text.size(), kQuestionUtf16Le, AnsiCharBytes));
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    thread_local Converter conv("CP936", "UTF-8");
    return conv.Run(utf8.data(), utf8.size(), "?", Utf8CharBytes);
}

std::string AnsiToUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    thread_local Converter conv("UTF-8", "CP936");
    return conv.Run(text.data(), text.size(), "?", AnsiCharBytes);
}
