#include "Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include "AnsiQt.h"
#include "Appearance.h"
#include "PopupBrowser.h"
#include "SingleLineValidator.h"
#include "uGetHtmlElement.h"

TMainFrm* MainFrm = nullptr;

namespace {

// The window's font: 宋体 at 12 pixels (9 points at 96 dots per inch), or
// what stands in for it where it is not installed.
QFont WindowFont()
{
    const QString family = QStringLiteral("宋体");
    QFont font;
    font.setFamilies(QStringList{family} + QFont::substitutes(family));
    font.setPixelSize(12);
    return font;
}

} // namespace

TMainFrm::TMainFrm(const TBrowserFactory& browserFactory, TMainFrmOptions options)
    : browserFactory_(browserFactory), options_(std::move(options)), protector_(options_.PasswordKeyFile)
{
    MainFrm = this;
    // The program ends when this window closes, and only then: not when the
    // last box or other window closes while this one is hidden in the
    // notification area (see closeEvent).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    LoadResources();
    setupUi(this);
    setFont(WindowFont());
    setWindowIcon(ProgramIcon());
    FitTextsToFont();

    // What the layout file cannot say: captions of blanks, the hidden second
    // tab, the logo drawn without its white ground, the memo's colours, the
    // name and password kept on one line and the password shown as "*".
    Pages->setTabText(0, QStringLiteral(" "));
    Pages->setTabText(1, QStringLiteral(" "));
    Pages->setTabVisible(1, false);
    Pages->tabBar()->setFocusPolicy(Qt::NoFocus);
    LbCount->setText(QStringLiteral("  "));
    QPixmap logo = ImgWebLogo->pixmap();
    logo.setMask(logo.createMaskFromColor(Qt::white));
    ImgWebLogo->setPixmap(logo);
    QPalette memo = MemoMsg->palette();
    memo.setColor(QPalette::Base, memo.color(QPalette::Midlight));
    memo.setColor(QPalette::Text, QColor(128, 128, 128));
    MemoMsg->setPalette(memo);
    CbName->setValidator(new TSingleLineValidator(CbName));
    EdPwd->setValidator(new TSingleLineValidator(EdPwd));
    EdPwd->setStyle(StarPasswordStyle());

    WB1 = browserFactory(Page1);
    auto* pageLayout = new QVBoxLayout(Page1);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(WB1);

    TmrStudy = NewTimer(&TMainFrm::TmrStudyTimer);
    TmrUpdate = NewTimer(&TMainFrm::TmrUpdateTimer);
    TmrUpList = NewTimer(&TMainFrm::TmrUpListTimer);
    TmrUpList2 = NewTimer(&TMainFrm::TmrUpList2Timer);
    TmrSelCourse = NewTimer(&TMainFrm::TmrSelCourseTimer);
    TmrBegin = NewTimer(&TMainFrm::TmrBeginTimer);
    TmrStudyCenter = NewTimer(&TMainFrm::TmrStudyCenterTimer);
    TmrLogin = NewTimer(&TMainFrm::TmrLoginTimer);
    TmrWait = NewTimer(&TMainFrm::TmrWaitTimer);

    connect(SbRun, &QToolButton::clicked, this, [this] { Guard([this] { SbRunClick(); }); });
    connect(SbStop, &QToolButton::clicked, this, [this] { Guard([this] { SbStopClick(); }); });
    // Typing, completing and picking from the list all change the name.
    connect(CbName, &QComboBox::editTextChanged, this, [this] { Guard([this] { CbNameChange(); }); });
    connect(CbName, &QComboBox::activated, this, [this] { Guard([this] { CbNameChange(); }); });
    WireWindowChrome();

    Guard([this] { FormCreate(); });
}

void TMainFrm::FitTextsToFont()
{
    // LbHour stands in the gap of three blanks that Label1 leaves for the
    // minutes, 4 pixels into it. Where the gap lies depends on the widths of
    // the font that draws the window, so LbHour follows it.
    const QString text = Label1->text();
    const int gap = Label1->fontMetrics().horizontalAdvance(text.left(text.lastIndexOf(QStringLiteral("   "))));
    LbHour->move(Label1->x() + gap + 4, LbHour->y());
    // Two lines of a long text must fit where the layout lets it wrap.
    for (QLabel* label : {LbCourse, LbLog})
        label->resize(label->width(), std::max(label->height(), 2 * label->fontMetrics().lineSpacing()));
}

TMainFrm::~TMainFrm()
{
    // A popup that is still open goes with its tab.
    PopupBrowser = nullptr;
    if (MainFrm == this)
        MainFrm = nullptr;
}

TTimer* TMainFrm::NewTimer(void (TMainFrm::*handler)(TTimer*))
{
    auto* timer = new TTimer(this);
    timer->OnTimer = [this, handler](TTimer* sender) { (this->*handler)(sender); };
    timer->Guard = [this](TTimer* sender, const std::function<void()>& run) {
        guard_.Run(sender, [&] { RunStepTick(sender, run); });
    };
    return timer;
}

void TMainFrm::Guard(const std::function<void()>& handler)
{
    guard_.Run(handler);
}

void TMainFrm::FormCreate()
{
    ElemList = std::make_unique<TElemList>();
    OnMinimize = [this] { MinimizeToTray(); };
    {
        const QSignalBlocker quiet(Pages);
        Pages->setCurrentIndex(0);
    }
    const QString folder =
        options_.SettingsFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options_.SettingsFolder;
    IniFileName = QFile::encodeName(QDir(folder).filePath(QStringLiteral("user.ini"))).toStdString();
    ReadSettings();
    CbNameChange();
    OpenUrl("about:blank");
}

void TMainFrm::FormClose()
{
    if (!ElemList)
        return;
    ClearElemList();
    ElemList.reset();
}

void TMainFrm::OpenUrl(std::string_view address)
{
    WB1->Navigate(FromAnsi(address));
    const QSignalBlocker quiet(Pages);
    Pages->setCurrentIndex(0);
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    Guard([this] { FormClose(); });
    // The event loop may still deliver ticks before it ends: no step runs
    // once the window has closed.
    DisableTimers();
    event->accept();
    // Once the close is done: the other windows of the program close and the
    // program's event loop ends (outside that loop nothing happens). Asked
    // of this window, so that a window freed meanwhile asks nothing.
    QMetaObject::invokeMethod(this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void TMainFrm::AlignControls()
{
    // The login bar along the top, Panel1 at its right inside the bevel, the
    // tabs filling the rest.
    PanRun->setGeometry(0, 0, width(), PanRun->height());
    Panel1->setGeometry(PanRun->width() - 1 - Panel1->width(), 1, Panel1->width(), PanRun->height() - 2);
    Pages->setGeometry(0, PanRun->height(), width(), height() - PanRun->height());
}

void TMainFrm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls();
    Guard([this] { FormResize(); });
}

void TMainFrm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !OnMinimize)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (isMinimized() && !(change->oldState() & Qt::WindowMinimized))
        Guard(OnMinimize);
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* desktop = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(desktop->geometry().center());
        move(frame.topLeft());
    }
}
