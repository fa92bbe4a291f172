// Page messages: every message box a page raised is logged in the message
// panel with its date and time; a user that does not exist, a wrong password
// and every fourth message about the verification code stop the run.

#include <QLocale>

#include "AnsiQt.h"
#include "Main.h"
#include "MessageBox.h"

std::string PageMessage;
int32_t CodeMsgCount = 0;

namespace {

struct TPageMessageTexts {
    std::string NoSuchUser = Utf8ToAnsi("该用户不存在");
    std::string WrongPassword = Utf8ToAnsi("密码不正确");
    std::string RunEnded = Utf8ToAnsi(" 挂机终止！");
    std::string VerificationCode = Utf8ToAnsi("验证码");
    std::string CodeNotRecognised = Utf8ToAnsi("无法正确识别验证码，挂机终止！");
};

const TPageMessageTexts& Texts()
{
    static const TPageMessageTexts texts;
    return texts;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The user's long time format, without the time zone that Qt's long format
// adds (a "t" outside quotes) and the blank that set it apart.
QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept += c;
    }
    return kept.trimmed().replace(QStringLiteral("  "), QStringLiteral(" "));
}

// The date in the user's short format, then one blank and the time in the
// long format unless it is midnight to the second.
QString DateTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime time = when.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += QLatin1Char(' ') + locale.toString(time, LongTimeFormat(locale));
    return text;
}

} // namespace

bool TMainFrm::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(WM_PAGEMESSAGE)) {
        Guard([this] { PageMessageMsg(); });
        return true;
    }
    return QWidget::event(event);
}

void TMainFrm::AddMessageLine(const std::string& text)
{
    if (!RunActive())
        PanMsg->show();
    MemoMsg->appendPlainText(FromAnsi(ToAnsi(DateTimeText(Now())) + " " + text));
}

void TMainFrm::PageMessageMsg()
{
    // A message that arrives while this one's box is open is handled at once
    // and replaces PageMessage: this one goes on with its own text.
    const std::string message = PageMessage;
    const TPageMessageTexts& texts = Texts();

    AddMessageLine(message);

    if (Contains(message, texts.NoSuchUser) || Contains(message, texts.WrongPassword)) {
        SbStopClick();
        AppMessageBox(message + texts.RunEnded);
    }
    if (Contains(message, texts.VerificationCode)) {
        ++CodeMsgCount;
        if (CodeMsgCount > 3) {
            CodeMsgCount = 0;
            SbStopClick();
            AppMessageBox(texts.CodeNotRecognised);
        }
    }
}
