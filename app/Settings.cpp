// The settings file "user.ini" and the saved logins: read when the window is
// created, written at Start; the saved password follows the user name.
//
//   [LastVisit]  User=<the name as typed at the last Start>  Minutes=<minutes per course>
//   [LoginInfo]  Users=<name>^<name>^...  Pwds=<protected password>^...
//
// Names and passwords pair by their positions in the two lists.

#include <QSignalBlocker>

#include "AnsiQt.h"
#include "AnsiText.h"
#include "IniFile.h"
#include "Main.h"

namespace {

constexpr char ListSeparator = '^';
constexpr int MaxSavedNames = 20;
constexpr int DefaultMinutes = 60;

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

} // namespace

void TMainFrm::ReadSettings()
{
    const QSignalBlocker quietNames(CbName);
    const QSignalBlocker quietPasswords(CbPwd);
    const TIniFile ini(IniFileName);

    const auto names = SplitAtSeparators(ini.ReadString("LoginInfo", "Users", ""), ListSeparator);
    for (const auto& name : names)
        CbName->addItem(FromAnsi(name));

    // One password for each name: a missing one is empty, extra ones are dropped.
    auto items = SplitAtSeparators(ini.ReadString("LoginInfo", "Pwds", ""), ListSeparator);
    items.resize(names.size());
    for (const auto& item : items)
        CbPwd->addItem(FromAnsi(protector_.Unprotect(item).value_or(item)));

    SeMinutes->SetValue(ini.ReadInteger("LastVisit", "Minutes", DefaultMinutes));
    CbName->setEditText(FromAnsi(ini.ReadString("LastVisit", "User", "")));
}

void TMainFrm::SaveSettings()
{
    const QString typed = CbName->currentText();
    const std::string name = ToAnsi(typed);
    const QString password = EdPwd->text();

    // The lists as Start leaves them: a saved name gets the password, a new
    // one goes in front (and the 21st name drops out).
    const int found = IndexOfName(CbName, name);
    const bool added = found < 0 && FitsInList(name);
    QStringList names = ItemsOf(CbName);
    QStringList passwords = ItemsOf(CbPwd);
    if (found >= 0) {
        passwords[found] = password;
    } else if (added) {
        names.prepend(FromAnsi(name));
        passwords.prepend(password);
        if (names.size() > MaxSavedNames) {
            names.removeAt(MaxSavedNames);
            passwords.removeAt(MaxSavedNames);
        }
    }

    // Every password is sealed and the whole file written before the window
    // changes: a failure of either leaves the file and the lists as they were.
    std::string users;
    std::string sealed;
    for (int i = 0; i < names.size(); ++i) {
        users += ToAnsi(names[i]) + ListSeparator;
        sealed += protector_.Protect(ToAnsi(passwords[i])) + ListSeparator;
    }
    TIniFile(IniFileName).WriteStrings({{"LastVisit", "User", name},
                                        {"LastVisit", "Minutes", std::to_string(SeMinutes->Value())},
                                        {"LoginInfo", "Users", users},
                                        {"LoginInfo", "Pwds", sealed}});

    // Start leaves the user name and the password field as they are.
    const QSignalBlocker quietNames(CbName);
    const QSignalBlocker quietPasswords(CbPwd);
    if (found >= 0) {
        CbPwd->setItemText(found, password);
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
