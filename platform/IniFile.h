#pragma once
// A small ini file in the usual layout: "[section]" lines, then key=value
// lines. Every call goes to the file itself, as the operating system's
// private profile calls do: reading opens and reads the file, writing
// rewrites it with the keys changed and every other byte kept as it was.
//
// A write never leaves a part-written file where the folder allows a new
// file: the new content goes whole into a new file beside the old one
// (readable by the user alone until it has the old one's mode), reaches the
// disk, and only then takes the old one's place. Whatever fails, the old
// file stays as it was. Where the folder takes no new file (or lets no new
// file take the old one's place, as a shared folder with the sticky bit
// does for someone else's file) but the user may write the file itself, the
// file is written in place: room for the new content is had first, so that
// a full disk changes nothing (without the file growing, or, where the file
// system cannot have room ahead, by a line of blanks after the old text),
// and when the write fails after that, the old bytes and length are put back
// before the failure is told. A program killed during the write leaves the
// old text, the new one, or either followed by a line of blanks (after the
// file's own line end); only a power cut during the write itself (or a disk
// that fails the putting back too) can leave it part-written. Such a line
// reads as nothing, and the next write drops it: a write drops every line
// that holds nothing but blanks and tabs, and keeps empty lines.
// A file that exists but cannot be read, or a path that is no regular file
// (a folder, a FIFO), is never written over. Through a link, the file that
// the link names is written, and made when it does not exist yet; in a
// folder that everyone may write and that has the sticky bit, a link that
// neither the user nor the folder's owner made is not followed (the write
// fails), as the kernel's rule for such folders has it. A read follows links
// by the same rule: such a link reads as no file. The file that was checked
// is the one written: the path is followed once, folder by folder, and the
// file is opened, replaced or written in the folder found, never through a
// link; a link that comes at its name meanwhile is taken by the same rule.
//
// Writers take turns, also across programs: a write holds the file (an
// advisory lock on it) from its reading through its write to the cut or the
// rename, and reads it under that hold, so that two writes at once leave the
// second one's whole text with the keys it does not set as the first left
// them, never a mix of the two. A write waits a few seconds at most for its
// turn and otherwise fails. A read waits for a write's turn to end as well
// (sharing the file with other reads), so that it reads one writer's whole
// text; after the same few seconds, or where the file system has no locks,
// it reads the file as it is. Values that belong together are taken from
// one read (Read).
//
// Section and key names match without regard to the letter case of A to Z
// (SameTextAZ); blanks and tabs around names and values are not part of
// them; a value is read whole, however long (the text itself: IniText.h).
// Texts are bytes (the program's code page 936) and are stored as given.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A write that did not reach the file; the text is "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of the file as one read found it: all of them come from the
// same text, whatever is written meanwhile. A file that was missing or could
// not be read has none.
class TIniValues {
public:
    // The value of the key, or `def` when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    // The value as an integer (StrToIntDef); `def` when missing, empty or not
    // a whole number.
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;

private:
    friend class TIniFile;
    std::string data_;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // Reads the file once.
    TIniValues Read() const;
    // One value, each from a read of its own; `def` also when the file is
    // missing or cannot be read.
    std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;

    // Sets the key, adding the section and the key where they are missing and
    // creating the file when it does not exist. Throws EIniFileException.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, int32_t value);

    struct TEntry {
        std::string_view Section;
        std::string_view Ident;
        std::string Value;
    };
    // Sets every key, in order, in one write: the file gets all of them or,
    // when the write fails, none. Throws EIniFileException.
    void WriteStrings(const std::vector<TEntry>& entries);

    // What a read gives back for a value once written: without the blanks
    // and tabs around it.
    static std::string ReadBack(std::string_view value);

private:
    std::string fileName_;
};
