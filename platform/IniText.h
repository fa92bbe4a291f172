#pragma once
// The text of an ini file, apart from the file that holds it: "[section]"
// lines, then key=value lines, each line ended by LF or CRLF (the last one
// perhaps by nothing). Section and key names match without regard to the
// letter case of A to Z (SameTextAZ); blanks and tabs around names and values
// are not part of them. Setting a key changes its own line, or adds lines,
// and keeps every other byte: comments, other sections, line ends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text without the blanks and tabs at its two ends.
std::string_view TrimBlanks(std::string_view text);

class TIniText {
public:
    explicit TIniText(std::string_view text);

    // The key's value, without the blanks around it; none when the section or
    // the key is missing. The first section of the name and the first key of
    // the name in it count.
    std::optional<std::string> Value(std::string_view section, std::string_view ident) const;

    // Sets the key: its line is written anew, or a new line goes after the
    // section's last line that holds anything, or a new section at the end.
    void Set(std::string_view section, std::string_view ident, std::string_view value);

    // Drops every line that holds nothing but blanks and tabs (what a write
    // in place that was killed leaves behind); empty lines stay.
    void DropBlankLines();

    // The text, every line with the line end it had (or was given).
    std::string Text() const;

    // The line end that new lines get: the first line's, CRLF or LF.
    const std::string& LineEnd() const { return eol_; }

private:
    // One line and the line end after it: "\n", "\r\n", or none for a last
    // line without one (or "\r" alone there).
    struct TLine {
        std::string Text;
        std::string Eol;
    };
    // Where a section and a key stand among the lines.
    struct TPlace {
        std::optional<size_t> Section;  // the header line
        std::optional<size_t> Key;      // the key line
        size_t InsertAt = 0;            // after the section's last line that holds anything
    };

    TPlace Find(std::string_view section, std::string_view ident) const;
    void InsertLines(size_t at, std::vector<std::string> texts);

    std::vector<TLine> lines_;
    std::string eol_ = "\n";
};

// `text` made `length` bytes long by a line of blanks after it, on a line of
// its own: after the line end `eol` where the text's last line has none (the
// LF alone after a last line that ends in a CR). Such a line reads as
// nothing, and the next write drops it. Longer than `length` where that
// line end does not fit; `text` itself where it is no shorter.
std::string FollowedByBlanks(std::string_view text, size_t length, std::string_view eol);
