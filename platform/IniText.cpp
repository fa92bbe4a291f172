/*
 * Splits an ini text into lines that each keep their own line end, finds a section and a key among
 * them, and edits only the lines it must, so that Text rebuilds every other byte as it was. Find
 * is the one scan behind both Value and Set. New lines get the line end of the first line.
 * FollowedByBlanks pads a text with a line of blanks that DropBlankLines later removes.
 */
#include "IniText.h"

#include <algorithm>
#include <utility>

#include "AnsiText.h"

namespace {

constexpr std::string_view Blanks = " \t";

// The section's name when the line is a section header.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    // "[ a ] x" gives "a"; a header without "]" takes the rest of the line as its name.
    return TrimBlanks(line.substr(0, line.find(']')));
}

// The key's name when the line is a key line.
std::optional<std::string_view> KeyOf(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(Blanks);
    // " \tab " gives first 2 and last 3, so "ab"; a text of blanks and tabs alone gives an empty
    // view.
    return text.substr(first, last - first + 1);
}

TIniText::TIniText(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        // Each LF ends a line, and a CR just before it joins the line end: "a\r\nb" gives "a" with
        // "\r\n", then "b" with none. A lone CR at the very end becomes that last line's end.
        size_t end = text.find('\n', start);
        TLine line;
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            line.Eol = "\n";
        }
        line.Text = text.substr(start, end - start);
        if (!line.Text.empty() && line.Text.back() == '\r') {
            line.Text.pop_back();
            line.Eol.insert(0, "\r");
        }
        lines_.push_back(std::move(line));
        // When no LF is left, start passes the size and the loop ends; a text that ends in LF gets
        // no empty last line.
        start = end + 1;
    }
    // An empty text keeps LF for new lines.
    if (!lines_.empty() && lines_.front().Eol == "\r\n")
        eol_ = "\r\n";
}

TIniText::TPlace TIniText::Find(std::string_view section, std::string_view ident) const
{
    TPlace place;
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view text = lines_[i].Text;
        if (auto name = SectionOf(text)) {
            // The section ends at the next header, so a second section of the same name further on
            // is never searched.
            if (inSection)
                break;
            if (SameTextAZ(*name, section)) {
                inSection = true;
                place.Section = i;
                place.InsertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Only lines that hold something move the insert point: for "[s]", "a=1", "", "[t]" it
        // stays at 2, so a new key goes before the empty line.
        if (!TrimBlanks(text).empty())
            place.InsertAt = i + 1;
        auto key = KeyOf(text);
        if (key && SameTextAZ(*key, ident)) {
            place.Key = i;
            break;
        }
    }
    return place;
}

std::optional<std::string> TIniText::Value(std::string_view section, std::string_view ident) const
{
    const auto place = Find(section, ident);
    if (!place.Key)
        return std::nullopt;
    const std::string_view line = lines_[*place.Key].Text;
    // A found key line always holds "=", so "a = 1 " yields "1".
    return std::string(TrimBlanks(line.substr(line.find('=') + 1)));
}

// Adds new lines at `at`; the line before them gets a line end if it had
// none. A CR alone after the last line is none: a line added after it would
// be read as part of that line.
void TIniText::InsertLines(size_t at, std::vector<std::string> texts)
{
    if (at > 0 && (lines_[at - 1].Eol.empty() || lines_[at - 1].Eol == "\r"))
        lines_[at - 1].Eol = eol_;
    std::vector<TLine> lines;
    for (auto& text : texts)
        lines.push_back({std::move(text), eol_});
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), lines.begin(), lines.end());
}

void TIniText::Set(std::string_view section, std::string_view ident, std::string_view value)
{
    // The whole line is replaced, so the old spacing and the old letter case of the name give way
    // to those given.
    std::string keyLine = std::string(ident) + "=" + std::string(value);
    const auto place = Find(section, ident);
    if (place.Key)
        lines_[*place.Key].Text = std::move(keyLine);
    else if (place.Section)
        InsertLines(place.InsertAt, {std::move(keyLine)});
    else
        InsertLines(lines_.size(), {"[" + std::string(section) + "]", std::move(keyLine)});
}

void TIniText::DropBlankLines()
{
    // An empty line stays; a line of only blanks or tabs goes.
    std::erase_if(lines_, [](const TLine& line) { return !line.Text.empty() && TrimBlanks(line.Text).empty(); });
}

std::string TIniText::Text() const
{
    std::string text;
    for (const auto& line : lines_)
        text += line.Text + line.Eol;
    return text;
}

std::string FollowedByBlanks(std::string_view text, size_t length, std::string_view eol)
{
    std::string result(text);
    if (result.size() >= length)
        return result;
    // Blanks after a last line without a line end would be read as part of
    // its value.
    if (!result.empty() && result.back() == '\r')
        result += '\n';
    else if (!result.empty() && result.back() != '\n')
        result += eol;
    // "a=1" padded to 10 with LF becomes "a=1\n" and six blanks; padded to 4 it is just "a=1\n".
    if (result.size() < length)
        result.append(length - result.size(), ' ');
    return result;
}
