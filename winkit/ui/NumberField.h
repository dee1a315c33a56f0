#pragma once
// NumberField: an edit field for a whole number with up-down arrows beside it. What the operator
// types stays as typed (the dialog checks it when it is accepted, so its range message can be
// shown); the arrows, the Up and Down keys and the wheel step the number within the range.

#include <QAbstractSpinBox>

#include <cstdint>

class QLineEdit;

class NumberField : public QAbstractSpinBox {
    Q_OBJECT
public:
    NumberField(QWidget* parent, std::uint32_t lowest, std::uint32_t highest, int maxLength = 0);

    // The edit field itself, for the dialog's input checks.
    QLineEdit* Edit() const { return lineEdit(); }
    void SetRange(std::uint32_t lowest, std::uint32_t highest);
    std::uint32_t Lowest() const { return lowest_; }
    std::uint32_t Highest() const { return highest_; }
    // Shows the number (as typed: nothing is clamped).
    void SetValue(std::uint32_t value);
    QString Text() const;

    // Wide enough for the widest number of the range and for the text shown.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    // Every change of the text, typed or stepped.
    void TextChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;

private:
    std::uint32_t lowest_;
    std::uint32_t highest_;
    std::uint32_t lastStepped_;  // where the arrows go on from when the text is not a number
};

// A field of a dialog: its edit named by the control number `editId`, showing `value`.
NumberField* MakeNumberField(QWidget* parent, int editId, std::uint32_t lowest, std::uint32_t highest, int maxLength,
                             std::uint32_t value);
