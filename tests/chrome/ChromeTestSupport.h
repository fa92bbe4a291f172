#pragma once
// The main window under test for the chrome around the run, with its clock
// fixed and the page message count started again.

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTest>

#include "AnsiQt.h"
#include "AppTestSupport.h"
#include "PopupBrowser.h"

class ChromeTest : public MainFrmTest {
protected:
    void SetUp() override
    {
        MainFrmTest::SetUp();
        ASSERT_EQ(QLocale::system().name(), "C") << "run with LC_ALL=C";
        PageMessage.clear();
        CodeMsgCount = 0;
    }
    void TearDown() override
    {
        MainFrmTest::TearDown();
        PageMessage.clear();
        CodeMsgCount = 0;
    }

    // The window, its clock at `now`.
    TMainFrm& OpenAt(const QDateTime& now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))
    {
        TMainFrm& frm = Open();
        frm.Now = [now] { return now; };
        return frm;
    }

    // A run going on, its first step held back.
    void StartRun()
    {
        Enter("zhang", "pw-secret");
        frm_->SbRunClick();
        frm_->TmrStudy->SetEnabled(false);
    }

    QStringList MemoLines() const
    {
        const QString text = frm_->MemoMsg->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // How a message at the default clock's time begins; the tests run in
    // the C locale (short date "d MMM yyyy", long time "HH:mm:ss").
    static QString Stamp() { return QStringLiteral("5 Mar 2024 14:07:09"); }
};
