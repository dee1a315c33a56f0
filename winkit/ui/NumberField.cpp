/*
 * Steps a number within a range while leaving typed text alone. validate() accepts whatever is
 * typed and fixup() changes nothing, so a wrong entry stays in view. stepBy() reads the text
 * afresh on each step and goes on from lastStepped_ when it is not a number. Typed and stepped
 * changes both arrive through the line edit's textChanged, which refreshes arrows and size and
 * then emits TextChanged.
 */
#include "winkit/ui/NumberField.h"

#include "winkit/ui/DecimalText.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

NumberField::NumberField(QWidget* parent, std::uint32_t lowest, std::uint32_t highest, int maxLength)
    : QAbstractSpinBox(parent),
      lowest_(std::min(lowest, highest)),
      highest_(std::max(lowest, highest)),
      lastStepped_(lowest_) {
    if (maxLength > 0) lineEdit()->setMaxLength(maxLength);
    // Nothing is corrected when the field loses the focus: the dialog reports a bad number.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        update();  // the arrows' enabled state follows the text
        if (lineEdit()->width() < sizeHint().width()) updateGeometry();
        emit TextChanged(text);
    });
}

void NumberField::SetRange(std::uint32_t lowest, std::uint32_t highest) {
    lowest_ = std::min(lowest, highest);
    highest_ = std::max(lowest, highest);
    // The shown text is left alone, even if it now lies outside the range.
    lastStepped_ = std::clamp(lastStepped_, lowest_, highest_);
    updateGeometry();
    update();
}

void NumberField::SetValue(std::uint32_t value) {
    lastStepped_ = std::clamp(value, lowest_, highest_);
    // The text gets the unclamped value: with a range of 1 to 100, 500 is shown as 500 while
    // lastStepped_ becomes 100.
    lineEdit()->setText(QString::number(value));
}

QString NumberField::Text() const { return lineEdit()->text(); }

QSize NumberField::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    int text = std::max({fm.horizontalAdvance(QString::number(highest_)),
                         fm.horizontalAdvance(QString::number(lowest_)), fm.horizontalAdvance(Text())});
    text += 2 * 2 + 2;  // the edit's own margin either side, and the cursor
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(text, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize NumberField::minimumSizeHint() const { return sizeHint(); }

void NumberField::stepBy(int steps) {
    std::uint32_t typed = 0;
    // A typed number outside the range counts as the nearest limit: 500 in 1 to 100 steps down to
    // 99.
    const std::uint32_t from = DecStrToDWORD(Text(), typed) ? std::clamp(typed, lowest_, highest_) : lastStepped_;
    // Added in 64 bits, so a step down from 0 gives -1 and is clamped to lowest_ instead of
    // wrapping round.
    const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(from) + steps, lowest_, highest_);
    lastStepped_ = static_cast<std::uint32_t>(to);
    lineEdit()->setText(QString::number(lastStepped_));
    lineEdit()->selectAll();
}

QValidator::State NumberField::validate(QString&, int&) const { return QValidator::Acceptable; }

void NumberField::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled NumberField::stepEnabled() const {
    std::uint32_t typed = 0;
    // Both arrows stay usable, because stepBy() can still go on from lastStepped_.
    if (!DecStrToDWORD(Text(), typed)) return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (typed < highest_) enabled |= StepUpEnabled;
    if (typed > lowest_) enabled |= StepDownEnabled;
    return enabled;
}

NumberField* MakeNumberField(QWidget* parent, int editId, std::uint32_t lowest, std::uint32_t highest, int maxLength,
                             std::uint32_t value) {
    auto* field = new NumberField(parent, lowest, highest, maxLength);
    field->Edit()->setObjectName(QString::number(editId));
    field->SetValue(value);
    return field;
}
