#include "SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <climits>

#include "AnsiText.h"

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText("0");
}

int TSpinEdit::Value() const
{
    return StrToIntDef(lineEdit()->text().toStdString(), minValue_);
}

int TSpinEdit::CheckValue(int value) const
{
    if (maxValue_ == minValue_)
        return value;
    return std::clamp(value, minValue_, maxValue_);
}

void TSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(CheckValue(value)));
}

void TSpinEdit::stepBy(int steps)
{
    const long long next = static_cast<long long>(Value()) + static_cast<long long>(steps) * increment_;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

bool TSpinEdit::IsValidChar(QChar c) const
{
    const char16_t code = c.unicode();
    if (code < 0x20 || code == 0x7F)  // control characters; Enter is handled before
        return true;
    return (code >= '0' && code <= '9') || code == '+' || code == '-' || locale().decimalPoint() == QString(c);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    for (QChar c : input)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || !IsValidChar(c))
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

void TSpinEdit::Refuse()
{
    if (Beep)
        Beep();
    else
        QApplication::beep();
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!isReadOnly())
            stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Refuse();
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !IsValidChar(text.front())) {
        Refuse();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    const int value = Value();
    if (CheckValue(value) != value)
        SetValue(value);
}

void TSpinEdit::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
