#pragma once
// A whole-number field with up and down arrows.
//
// The arrows and the Up and Down keys add or subtract Increment and bring the
// result into MinValue..MaxValue; so do setting the value from code and
// leaving the field. While the field still holds typed text, Value gives the
// typed number as it stands (not brought into range); text that is not a
// whole number reads as MinValue. Typed characters other than digits, "+",
// "-", the decimal separator and control characters are refused with a beep,
// and so is Enter.

#include <QAbstractSpinBox>
#include <functional>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int maxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int value READ Value WRITE SetValue)

public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }

    // The typed number, or MinValue when the text is not a whole number.
    int Value() const;
    // Shows the value brought into range.
    void SetValue(int value);
    // The value brought into range.
    int CheckValue(int value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

    // The refusal sound; replaceable so that tests can count refusals.
    static inline std::function<void()> Beep;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool IsValidChar(QChar c) const;
    void Refuse();

    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
};
