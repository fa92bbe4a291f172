#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringDecoder>

#include "AnsiQt.h"
#include "Main.h"

namespace {

TBoxRecorder& MessageRecorder()
{
    static TBoxRecorder recorder;
    return recorder;
}

TBoxRecorder& ErrorRecorder()
{
    static TBoxRecorder recorder;
    return recorder;
}

// The boxes belong to the main window, whether it is shown or hidden in the
// notification area; before there is one, to whatever window is active.
QWidget* BoxOwner()
{
    if (MainFrm)
        return MainFrm;
    return QApplication::activeWindow();
}

void ShowBox(const QString& text, QMessageBox::Icon icon)
{
    // Made on the heap: should its owner go while the box waits, the box goes
    // with it and is not freed twice.
    QPointer<QMessageBox> box = new QMessageBox(icon, QString::fromLatin1(AppTitle), text, QMessageBox::Ok, BoxOwner());
    box->exec();
    delete box.data();
}

} // namespace

void AppMessageBox(std::string_view text)
{
    const QString shown = FromAnsi(text);
    if (MessageRecorder())
        MessageRecorder()(shown);
    else
        ShowBox(shown, QMessageBox::NoIcon);
}

void AppErrorBox(std::string_view text)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString shown = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (utf8.hasError())
        shown = FromAnsi(text);
    if (ErrorRecorder())
        ErrorRecorder()(shown);
    else
        ShowBox(shown, QMessageBox::Critical);
}

void SetMessageBoxRecorder(TBoxRecorder recorder)
{
    MessageRecorder() = std::move(recorder);
}

void SetErrorBoxRecorder(TBoxRecorder recorder)
{
    ErrorRecorder() = std::move(recorder);
}
