#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringDecoder>

#include "AnsiQt.h"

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

void ShowBox(const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QString::fromLatin1(AppTitle), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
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
