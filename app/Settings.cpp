// The settings file "user.ini" and the saved logins: read when the window is
// created, written at Start; the saved password follows the user name.
//
//   [LastVisit]  User=<the name as typed at the last Start>  Minutes=<minutes per course>
//   [LoginInfo]  Users=<name>^<name>^...  Pwds=<protected password>^...
//
// Names and passwords pair by their positions in the two lists. An entry in
// the form that sealing writes but that the key does not open is kept as
// read: it may be another user's, sealed with a key of their own, or this
// user's, read while the key could not be used (the key file damaged, say).
// It is never taken as a password, it is written back unchanged, and a
// password typed for its name replaces it; one read while there was no
// usable key is opened again at Start, after the user may have put the key
// right. Any other entry that does not open is a plain password.

#include <QSignalBlocker>
#include <optional>
#include <vector>

#include "AnsiQt.h"
#include "AnsiText.h"
#include "IniFile.h"
#include "Main.h"

namespace {

constexpr char ListSeparator = '^';
constexpr int MaxSavedNames = 20;
constexpr int DefaultMinutes = 60;
// Where a saved password's item keeps an entry that is kept as read: its
// text as read from the file.
constexpr int TextAsReadRole = Qt::UserRole;

// Where the name stands among the combo box's items, letter case of A to Z
// in single-byte characters ignored; -1 for an empty name or none.
int IndexOfName(const QComboBox* names, const std::string& name)
{
    if (name.empty())
        return -1;
    for (int i = 0; i < names->count(); ++i)
        if (SameTextAZ(ToAnsi(names->itemText(i)), name))
            return i;
    return -1;
}

// A name that the list keeps as it is: read back as the first (and last)
// name of the list, it is one item, the same. A "^" would split it, a
// quotation mark join it with the names after it, and blanks in front (or a
// name of blanks alone) would be lost with the blanks around the value; so
// such a name would shift the pairing of names and passwords.
bool FitsInList(const std::string& name)
{
    const auto items = SplitAtSeparators(TIniFile::ReadBack(name + ListSeparator), ListSeparator);
    return items.size() == 1 && items.front() == name;
}

QStringList ItemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

bool HoldsTextAsRead(const QComboBox* passwords, int index)
{
    return passwords->itemData(index, TextAsReadRole).isValid();
}

std::string TextAsRead(const QComboBox* passwords, int index)
{
    return passwords->itemData(index, TextAsReadRole).toByteArray().toStdString();
}

// Keeps an entry as read on its item. Picking its name fills in nothing,
// but while the key file is refused it fills in the text as read, which
// Start opens if the key has been put right by then.
void KeepTextAsRead(QComboBox* passwords, int index, const std::string& item, bool keyRefused)
{
    passwords->setItemText(index, keyRefused ? FromAnsi(item) : QString());
    passwords->setItemData(index, QByteArray::fromStdString(item), TextAsReadRole);
}

// A saved entry as Start writes it: a password, sealed anew, or an entry
// kept as read, written back exactly as it was read.
struct TSavedEntry {
    QString Password;
    std::optional<std::string> TextAsRead;
};

// The saved entries, each one kept as read opened again now: one that opens
// is its password, one that still does not stays as read.
std::vector<TSavedEntry> OpenSavedEntries(const QComboBox* passwords, TPasswordProtector& protector)
{
    std::vector<TSavedEntry> entries;
    for (int i = 0; i < passwords->count(); ++i) {
        if (!HoldsTextAsRead(passwords, i)) {
            entries.push_back({passwords->itemText(i), std::nullopt});
            continue;
        }
        const std::string item = TextAsRead(passwords, i);
        if (const auto opened = protector.Unprotect(item))
            entries.push_back({FromAnsi(*opened), std::nullopt});
        else
            entries.push_back({QString(), item});
    }
    return entries;
}

// Puts a saved entry on its item of the password list.
void ShowEntry(QComboBox* passwords, int index, const TSavedEntry& entry, bool keyRefused)
{
    if (entry.TextAsRead) {
        KeepTextAsRead(passwords, index, *entry.TextAsRead, keyRefused);
    } else {
        passwords->setItemText(index, entry.Password);
        passwords->setItemData(index, QVariant(), TextAsReadRole);
    }
}

} // namespace

void TMainFrm::ReadSettings()
{
    const QSignalBlocker quietNames(CbName);
    const QSignalBlocker quietPasswords(CbPwd);
    // One read: the names and the passwords of one text, never of two.
    const TIniValues ini = TIniFile(IniFileName).Read();

    const auto names = SplitAtSeparators(ini.ReadString("LoginInfo", "Users", ""), ListSeparator);
    for (const auto& name : names)
        CbName->addItem(FromAnsi(name));

    // One password for each name: a missing one is empty, extra ones are
    // dropped. An entry in the sealed form that does not open is kept as read.
    auto items = SplitAtSeparators(ini.ReadString("LoginInfo", "Pwds", ""), ListSeparator);
    items.resize(names.size());
    const bool keyRefused = protector_.KeyRefused();
    for (const auto& item : items) {
        const auto opened = protector_.Unprotect(item);
        if (opened || !TPasswordProtector::HasSealedForm(item)) {
            CbPwd->addItem(FromAnsi(opened.value_or(item)));
        } else {
            CbPwd->addItem(QString());
            KeepTextAsRead(CbPwd, CbPwd->count() - 1, item, keyRefused);
        }
    }

    SeMinutes->SetValue(ini.ReadInteger("LastVisit", "Minutes", DefaultMinutes));
    CbName->setEditText(FromAnsi(ini.ReadString("LastVisit", "User", "")));
}

void TMainFrm::OpenFilledInPassword()
{
    const int found = IndexOfName(CbName, ToAnsi(CbName->currentText()));
    if (found < 0 || !HoldsTextAsRead(CbPwd, found) || EdPwd->text().isEmpty() ||
        EdPwd->text() != CbPwd->itemText(found))
        return;
    if (const auto opened = protector_.Unprotect(TextAsRead(CbPwd, found)))
        EdPwd->setText(FromAnsi(*opened));
    else if (!protector_.KeyRefused())
        EdPwd->clear();  // the key that Start seals with does not open it
    // A key file that is refused is left for Start to report; the field
    // stays, to be opened once the key is put right.
}

void TMainFrm::SaveSettings()
{
    const QString typed = CbName->currentText();
    const std::string name = ToAnsi(typed);
    const int found = IndexOfName(CbName, name);
    const QString password = EdPwd->text();
    const std::vector<TSavedEntry> entries = OpenSavedEntries(CbPwd, protector_);

    // The lists as Start leaves them: a saved name gets the password, a new
    // one goes in front (and the 21st name drops out).
    const bool added = found < 0 && FitsInList(name);
    const TSavedEntry typedEntry{password, std::nullopt};
    QStringList names = ItemsOf(CbName);
    std::vector<TSavedEntry> saved = entries;
    if (found >= 0) {
        saved[found] = typedEntry;
    } else if (added) {
        names.prepend(FromAnsi(name));
        saved.insert(saved.begin(), typedEntry);
        if (names.size() > MaxSavedNames) {
            names.removeAt(MaxSavedNames);
            saved.erase(saved.begin() + MaxSavedNames);
        }
    }

    // Every password is sealed and the whole file written before the window
    // changes: a failure of either leaves the file and the lists as they were.
    std::string users;
    std::string sealed;
    for (int i = 0; i < names.size(); ++i) {
        users += ToAnsi(names[i]) + ListSeparator;
        const TSavedEntry& entry = saved[i];
        sealed += (entry.TextAsRead ? *entry.TextAsRead : protector_.Protect(ToAnsi(entry.Password))) + ListSeparator;
    }
    TIniFile(IniFileName).WriteStrings({{"LastVisit", "User", name},
                                        {"LastVisit", "Minutes", std::to_string(SeMinutes->Value())},
                                        {"LoginInfo", "Users", users},
                                        {"LoginInfo", "Pwds", sealed}});

    // Start leaves the user name and the password field as they are.
    const QSignalBlocker quietNames(CbName);
    const QSignalBlocker quietPasswords(CbPwd);
    const bool keyRefused = protector_.KeyRefused();
    for (int i = 0; i < CbPwd->count(); ++i)
        ShowEntry(CbPwd, i, entries[i], keyRefused);
    if (found >= 0) {
        ShowEntry(CbPwd, found, typedEntry, keyRefused);
    } else if (added) {
        CbName->insertItem(0, FromAnsi(name));
        CbPwd->insertItem(0, password);
        if (CbName->count() > MaxSavedNames) {
            CbName->removeItem(MaxSavedNames);
            CbPwd->removeItem(MaxSavedNames);
        }
    }
    if (CbName->currentText() != typed)
        CbName->setEditText(typed);
}

void TMainFrm::CbNameChange()
{
    const int found = IndexOfName(CbName, ToAnsi(CbName->currentText()));
    CbPwd->setCurrentIndex(found);
    EdPwd->setText(found >= 0 ? CbPwd->currentText() : QString());
}
