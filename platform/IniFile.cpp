#include "IniFile.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "AnsiText.h"

namespace {

constexpr std::string_view Blanks = " \t";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

// The file's lines without their line ends, and the line end it uses.
struct TIniLines {
    std::vector<std::string> Lines;
    std::string Eol = "\n";
    bool Exists = false;
};

std::optional<std::string> ReadWholeFile(const std::string& fileName)
{
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string data;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return std::nullopt;
    return data;
}

TIniLines Load(const std::string& fileName)
{
    TIniLines result;
    auto data = ReadWholeFile(fileName);
    if (!data)
        return result;
    result.Exists = true;
    size_t start = 0;
    while (start < data->size()) {
        size_t end = data->find('\n', start);
        if (end == std::string::npos)
            end = data->size();
        std::string line = data->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (result.Lines.empty())
                result.Eol = "\r\n";
        }
        result.Lines.push_back(std::move(line));
        start = end + 1;
    }
    return result;
}

// The section's name when the line is a section header.
std::optional<std::string_view> SectionOf(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

// The key's name when the line is a key line.
std::optional<std::string_view> KeyOf(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

// Where a section and a key stand among the lines.
struct TPlace {
    std::optional<size_t> Section;  // the header line
    std::optional<size_t> Key;      // the key line
    size_t InsertAt = 0;            // after the section's last non-blank line
};

TPlace Find(const std::vector<std::string>& lines, std::string_view section, std::string_view ident)
{
    TPlace place;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionOf(lines[i])) {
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
        if (!Trim(lines[i]).empty())
            place.InsertAt = i + 1;
        auto key = KeyOf(lines[i]);
        if (key && SameTextAZ(*key, ident)) {
            place.Key = i;
            break;
        }
    }
    return place;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const
{
    const auto ini = Load(fileName_);
    const auto place = Find(ini.Lines, section, ident);
    if (!place.Key)
        return std::string(def);
    std::string_view line = ini.Lines[*place.Key];
    return std::string(Trim(line.substr(line.find('=') + 1)));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const
{
    const auto text = ReadString(section, ident, "");
    return text.empty() ? def : StrToIntDef(text, def);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    auto ini = Load(fileName_);
    std::string keyLine = std::string(ident) + "=" + std::string(value);
    const auto place = Find(ini.Lines, section, ident);
    // A file ending in a line end reads as one empty last line; keep it last.
    const bool endsWithEol = !ini.Lines.empty() && ini.Lines.back().empty();
    if (endsWithEol)
        ini.Lines.pop_back();
    if (place.Key) {
        ini.Lines[*place.Key] = std::move(keyLine);
    } else if (place.Section) {
        ini.Lines.insert(ini.Lines.begin() + static_cast<std::ptrdiff_t>(place.InsertAt), std::move(keyLine));
    } else {
        ini.Lines.push_back("[" + std::string(section) + "]");
        ini.Lines.push_back(std::move(keyLine));
    }

    std::string data;
    for (const auto& line : ini.Lines)
        data += line + ini.Eol;

    const std::string failure = "Unable to write to " + fileName_;
    std::FILE* f = std::fopen(fileName_.c_str(), "wb");
    if (!f)
        throw EIniFileException(failure);
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed)
        throw EIniFileException(failure);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value)
{
    WriteString(section, ident, std::to_string(value));
}
