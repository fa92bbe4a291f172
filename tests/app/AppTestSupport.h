#pragma once
// The main window under test: a browser that shows in-memory documents, the
// message and error boxes replaced by recorders, and user.ini and the
// password key in a folder of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "Cp936.h"
#include "Main.h"
#include "MemDom.h"
#include "MessageBox.h"
#include "uGetHtmlElement.h"

// The one application object of the test program; it lives until the very
// end (it is not destroyed among the other statics).
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static const QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A browser that shows whatever document the test gives it.
class TFakeBrowser : public TBrowserControl {
public:
    using TBrowserControl::TBrowserControl;

    std::shared_ptr<IDispatch> Document() override
    {
        if (Failure != S_OK)
            throw OleSysError(Failure);
        return Doc;
    }
    void Navigate(const QString& url) override
    {
        Urls << url;
        if (NavigateFailure != S_OK)
            throw OleSysError(NavigateFailure);
    }

    std::shared_ptr<IDispatch> Doc;
    HRESULT Failure = S_OK;          // Document() fails with it when set
    HRESULT NavigateFailure = S_OK;  // Navigate() sends the address, then fails with it when set
    QStringList Urls;
};

// The text the program shows for a UTF-8 literal.
inline QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class MainFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(folder_.isValid());
        SetMessageBoxRecorder([this](const QString& text) { Messages << text; });
        SetErrorBoxRecorder([this](const QString& text) { Errors << text; });
    }
    void TearDown() override
    {
        frm_.reset();
        SetMessageBoxRecorder({});
        SetErrorBoxRecorder({});
    }

    // A new main window over the test's folder (the program starts again),
    // with the test's key file or, for another user, the one given.
    TMainFrm& Open(const QString& keyFile = {})
    {
        frm_.reset();
        TMainFrmOptions options;
        options.SettingsFolder = folder_.path();
        options.PasswordKeyFile = (keyFile.isEmpty() ? KeyFile() : keyFile).toStdString();
        frm_ = std::make_unique<TMainFrm>(
            [this](QWidget* parent) {
                browser_ = new TFakeBrowser(parent);
                return browser_;
            },
            options);
        return *frm_;
    }

    QString IniPath() const { return folder_.filePath("user.ini"); }
    QString KeyFile() const { return folder_.filePath("key/password.key"); }

    // user.ini as bytes (code page 936).
    void StoreIni(const QByteArray& content)
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray StoredIni() const
    {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A UTF-8 text as the 8-bit text of the file.
    static QByteArray Gbk(const char* utf8) { return QByteArray::fromStdString(Utf8ToAnsi(utf8)); }

    // Fills the login bar as a user would.
    void Enter(const QString& name, const QString& password, int minutes = 60)
    {
        frm_->CbName->setEditText(name);
        frm_->EdPwd->setText(password);
        frm_->SeMinutes->SetValue(minutes);
    }

    // Which of the nine timers are enabled, by name.
    QStringList EnabledTimers() const
    {
        QStringList names;
        const std::pair<const char*, TTimer*> timers[] = {
            {"TmrStudy", frm_->TmrStudy},         {"TmrUpdate", frm_->TmrUpdate}, {"TmrUpList", frm_->TmrUpList},
            {"TmrUpList2", frm_->TmrUpList2},     {"TmrSelCourse", frm_->TmrSelCourse},
            {"TmrBegin", frm_->TmrBegin},         {"TmrStudyCenter", frm_->TmrStudyCenter},
            {"TmrLogin", frm_->TmrLogin},         {"TmrWait", frm_->TmrWait}};
        for (const auto& [name, timer] : timers)
            if (timer->Enabled())
                names << name;
        return names;
    }

    // The login bar's four inputs are enabled.
    bool BarUnlocked() const
    {
        return frm_->CbName->isEnabled() && frm_->EdPwd->isEnabled() && frm_->SbRun->isEnabled() &&
               frm_->SeMinutes->isEnabled();
    }
    bool BarLocked() const
    {
        return !frm_->CbName->isEnabled() && !frm_->EdPwd->isEnabled() && !frm_->SbRun->isEnabled() &&
               !frm_->SeMinutes->isEnabled();
    }

    QTemporaryDir folder_;
    std::unique_ptr<TMainFrm> frm_;
    TFakeBrowser* browser_ = nullptr;
    QStringList Messages;
    QStringList Errors;
};
