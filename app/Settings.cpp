// The settings file "user.ini" and the saved logins: read when the window is
// created, written at Start; the saved password follows the user name.
//
//   [LastVisit]  User=<the name as typed at the last Start>  Minutes=<minutes per course>
//   [LoginInfo]  Users=<name>^<name>^...  Pwds=<protected password>^...
//
// Names and passwords pair by their positions in the two lists. A saved
// password that does not open is taken as a plain one; but where there was
// no usable key as the file was read (the key file damaged, say), each entry
// is opened again at Start, after the user may have put the key right.

#include <QSignalBlocker>
#include <optional>

#include "AnsiQt.h"
#include "AnsiText.h"
#include "IniFile.h"
#include "Main.h"

namespace {

constexpr char ListSeparator = '^';
constexpr int MaxSavedNames = 20;
constexpr int DefaultMinutes = 60;
// Where a saved password's item keeps the entry's text as read from the
// file, when there was no usable key to open it with then.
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

// The saved passwords, each entry read while there was no usable key opened
// again now; one that still does not open is a plain password.
QStringList OpenedPasswords(const QComboBox* passwords, TPasswordProtector& protector)
{
    QStringList items;
    for (int i = 0; i < passwords->count(); ++i) {
        std::optional<std::string> opened;
        if (HoldsTextAsRead(passwords, i))
            opened = protector.Unprotect(passwords->itemData(i, TextAsReadRole).toByteArray().toStdString());
        items << (opened ? FromAnsi(*opened) : passwords->itemText(i));
    }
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

    // One password for each name: a missing one is empty, extra ones are
    // dropped. An entry that does not open is a plain password, unless there
    // was no key to open it with: it then keeps its text as read as well, to
    // be opened at Start once the key has been put right.
    auto items = SplitAtSeparators(ini.ReadString("LoginInfo", "Pwds", ""), ListSeparator);
    items.resize(names.size());
    const bool keyUsable = protector_.KeyUsable();
    for (const auto& item : items) {
        const auto opened = protector_.Unprotect(item);
        CbPwd->addItem(FromAnsi(opened.value_or(item)));
        if (!opened && !keyUsable)
            CbPwd->setItemData(CbPwd->count() - 1, QByteArray::fromStdString(item), TextAsReadRole);
    }

    SeMinutes->SetValue(ini.ReadInteger("LastVisit", "Minutes", DefaultMinutes));
    CbName->setEditText(FromAnsi(ini.ReadString("LastVisit", "User", "")));
}

void TMainFrm::SaveSettings()
{
    const QString typed = CbName->currentText();
    const std::string name = ToAnsi(typed);
    const int found = IndexOfName(CbName, name);
    const QStringList opened = OpenedPasswords(CbPwd, protector_);
    // A password field filled in from an entry read while there was no key,
    // and left so, holds the entry's text as read: the password is the one
    // that opens now.
    QString password = EdPwd->text();
    if (found >= 0 && HoldsTextAsRead(CbPwd, found) && password == CbPwd->itemText(found))
        password = opened[found];

    // The lists as Start leaves them: a saved name gets the password, a new
    // one goes in front (and the 21st name drops out).
    const bool added = found < 0 && FitsInList(name);
    QStringList names = ItemsOf(CbName);
    QStringList passwords = opened;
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

    // Start leaves the user name and the password field as they are (but for
    // a password filled in that opens only now).
    const QSignalBlocker quietNames(CbName);
    const QSignalBlocker quietPasswords(CbPwd);
    for (int i = 0; i < CbPwd->count(); ++i) {
        CbPwd->setItemText(i, opened[i]);
        CbPwd->setItemData(i, QVariant(), TextAsReadRole);
    }
    if (EdPwd->text() != password)
        EdPwd->setText(password);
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
