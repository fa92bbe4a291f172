#pragma once
// A small ini file in the usual layout: "[section]" lines, then key=value
// lines. Every call goes to the file itself, as the operating system's
// private profile calls do: reading opens and reads the file, writing
// rewrites it with the one key changed and everything else kept as it was.
//
// Section and key names match without regard to the letter case of A to Z;
// blanks and tabs around names and values are not part of them; a value is
// read whole, however long. Texts are bytes (the program's code page 936)
// and are stored as given.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A write that did not reach the file; the text is "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The value of the key, or `def` when the file, the section or the key is
    // missing or the file cannot be read.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    // The value as an integer (StrToIntDef); `def` when missing, empty or not
    // a whole number.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;

    // Sets the key, adding the section and the key where they are missing and
    // creating the file when it does not exist. Throws EIniFileException.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);

private:
    std::string fileName_;
};
