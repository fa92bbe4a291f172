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
// ignored; -1 for an empty name or none.
int IndexOfName(const QComboBox* names, const std::string& name)
{
    if (name.empty())
        return -1;
    for (int i = 0; i < names->count(); ++i)
        if (SameTextAZ(ToAnsi(names->itemText(i)), name))
            return i;
    return -1;
}

// A name that the list keeps as it is: read back it is one item, the same.
// A "^" would split it and a quotation mark join it with the names after it,
// so such a name would shift the pairing of names and passwords.
bool FitsInList(const std::string& name)
{
    const auto items = SplitAtSeparators(name + ListSeparator, ListSeparator);
    return items.size() == 1 && items.front() == name;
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
    TIniFile ini(IniFileName);
    ini.WriteString("LastVisit", "User", name);
    ini.WriteInteger("LastVisit", "Minutes", SeMinutes->Value());

    {
        // Start leaves the user name and the password field as they are.
        const QSignalBlocker quietNames(CbName);
        const QSignalBlocker quietPasswords(CbPwd);
        const int found = IndexOfName(CbName, name);
        if (found >= 0) {
            CbPwd->setItemText(found, password);
        } else if (FitsInList(name)) {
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

    std::string users;
    std::string passwords;
    for (int i = 0; i < CbName->count(); ++i) {
        users += ToAnsi(CbName->itemText(i)) + ListSeparator;
        passwords += protector_.Protect(ToAnsi(CbPwd->itemText(i))) + ListSeparator;
    }
    ini.WriteString("LoginInfo", "Users", users);
    ini.WriteString("LoginInfo", "Pwds", passwords);
}

void TMainFrm::CbNameChange()
{
    const int found = IndexOfName(CbName, ToAnsi(CbName->currentText()));
    CbPwd->setCurrentIndex(found);
    EdPwd->setText(found >= 0 ? CbPwd->currentText() : QString());
}
