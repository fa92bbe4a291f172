// The program ends when its main window closes, and only then: not when one
// of its boxes or another of its windows closes while the main window waits
// hidden in the notification area. Run in the program's own event loop with
// the real boxes, whose OK the test presses.

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "AppTestSupport.h"
#include "TWebBrowser.h"

namespace {

class ProgramEndTest : public MainFrmTest {
protected:
    void SetUp() override
    {
        MainFrmTest::SetUp();
        // The real boxes, not the recorders.
        SetMessageBoxRecorder({});
        SetErrorBoxRecorder({});
    }
    void TearDown() override
    {
        others_.clear();
        MainFrmTest::TearDown();
    }

    // The window shown on a desktop with a notification area.
    TMainFrm& Shown()
    {
        TMainFrm& frm = Open();
        frm.TrayAvailable = [] { return true; };
        frm.show();
        return frm;
    }

    // Another top-level window of the program, shown.
    QWidget* OtherWindow()
    {
        others_.push_back(std::make_unique<QWidget>());
        QWidget* window = others_.back().get();
        window->resize(200, 100);
        window->show();
        return window;
    }

    // Runs the program's event loop as the program does, with the test's
    // steps run one after another from within it, each once the events
    // posted before it have been handled. Every box that opens is noted in
    // Events with its text and its OK is pressed. Gives back what the loop
    // returned, or nothing when it did not end within 10 s.
    std::optional<int> RunProgram(std::vector<std::function<void()>> steps)
    {
        Events.clear();
        const auto quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { Events << "quit"; });

        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("pressed").toBool())
                return;
            box->setProperty("pressed", true);
            Events << "box: " + box->text();
            EXPECT_EQ(box->parentWidget(), frm_.get()) << "owned by the main window";
            EXPECT_EQ(box->windowTitle(), "Velmora");
            box->button(QMessageBox::Ok)->click();
        });
        presser.start(20);

        // Each step from a timer of this call's own, so that nothing of it
        // is left behind once the loop has ended.
        size_t next = 0;
        QTimer stepper;
        stepper.setSingleShot(true);
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            steps[next++]();
            if (next < steps.size())
                stepper.start(50);
        });
        stepper.start(50);

        bool timedOut = false;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(-1);
        });
        bound.start(10000);
        const int code = QApplication::exec();
        QObject::disconnect(quitting);
        if (timedOut)
            return std::nullopt;
        return code;
    }

    QStringList Events;

private:
    std::vector<std::unique_ptr<QWidget>> others_;
};

TEST_F(ProgramEndTest, BoxesAndWindowsThatCloseWhileTheWindowIsInTheTrayLeaveTheProgramRunning)
{
    struct Case {
        const char* name;
        // Done while the window is in the tray.
        std::function<void(TMainFrm& frm)> act;
        QStringList events;
    };
    const Case cases[] = {
        {"a page message that stops the run",
         [](TMainFrm&) { CapturePageMessage(Q("密码不正确")); },
         {Q("box: 密码不正确 挂机终止！"), "returned"}},
        {"a step that fails (the error box)",
         [this](TMainFrm& frm) {
             browser_->Failure = E_FAIL;
             frm.TmrUpList->SetEnabled(true);
             frm.TmrUpList->Tick();
             frm.TmrUpList->SetEnabled(false);
         },
         {"box: " + QString::fromStdString(OleSysError::TextOf(E_FAIL, {})), "returned"}},
        {"another window of the program that closes",
         [this](TMainFrm&) {
             QWidget* other = OtherWindow();
             QCoreApplication::processEvents();
             other->close();
         },
         {"returned"}},
    };
    for (const Case& c : cases) {
        TMainFrm& frm = Shown();
        Enter("zhang", "pw-secret");
        const std::optional<int> code = RunProgram({
            [&] { frm.SbRunClick(); },
            [&] {
                frm.MinimizeToTray();
                EXPECT_FALSE(frm.isVisible());
            },
            [&] {
                c.act(frm);
                Events << "returned";
            },
            [&] {
                // Still running: the window comes back from the tray icon.
                emit frm.TrayIcon->activated(QSystemTrayIcon::Trigger);
                Events << (frm.isVisible() ? "back" : "still hidden");
            },
            [&] {
                Events << "closing";
                frm.close();
            },
        });
        ASSERT_TRUE(code.has_value()) << c.name << ": the program did not end with its window";
        EXPECT_EQ(*code, 0) << c.name;
        EXPECT_EQ(Events, (c.events + QStringList{"back", "closing", "quit"})) << c.name;
    }
}

TEST_F(ProgramEndTest, ClosingTheMainWindowEndsTheProgramWhateverElseIsOpen)
{
    TMainFrm& frm = Shown();
    const std::optional<int> code = RunProgram({
        [&] {
            // A popup on the second tab, a window of its own and a window
            // that the main window owns.
            TBrowserControl* popup = nullptr;
            bool cancel = true;
            frm.WB1NewWindow2(popup, cancel);
            OtherWindow();
            auto* owned = new QWidget(&frm, Qt::Window);
            owned->show();
        },
        [&] {
            Events << "closing";
            frm.close();
        },
    });
    ASSERT_TRUE(code.has_value()) << "the program did not end with its window";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(Events, (QStringList{"closing", "quit"}));
}

} // namespace
