/*
 * Shows up to 256 bytes as 16 rows of hexadecimal pairs, fetched from the owner at each paint, and
 * lets the user type over bytes or type the address to jump to. The typing state decides what a
 * key means: idle, a byte in progress or an address in progress. Commit() ends typing by handing
 * the byte to the owner or by moving the view. Cursor moves, scrolling, a new view and loss of
 * focus commit first, because the cursor's address is derived from the top address, row and
 * column. The scroll bar mirrors the top address, guarded by a flag against feedback.
 */
#include "winkit/ui/DataEdit.h"
#include "winkit/ui/WindowFit.h"

#include "winkit/ui/Drawing.h"
#include "winkit/ui/PopUpTip.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

DataEditOwner::~DataEditOwner() = default;

namespace {
const QColor kTypedColor(192, 0, 0);
// In bytes: a line is one row of 16, a page the 256 bytes of a full view.
constexpr int kScrollLine = 16;
constexpr int kScrollPage = 256;
}  // namespace

DataEdit::DataEdit(QWidget* parent, unsigned style)
    : QWidget(parent),
      style_(style),
      font_(ViewFixedFont()),
      scroll_(new QScrollBar(Qt::Vertical, this)),
      tip_(std::make_unique<PopUpTip>()) {
    setObjectName(QStringLiteral("ClassDataEdit"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setSingleStep(kScrollLine);
    scroll_->setPageStep(kScrollPage);
    // The bar emits this after moving its slider position but before taking the value, so
    // ScrollAction can still correct the position.
    connect(scroll_, &QScrollBar::actionTriggered, this, &DataEdit::ScrollAction);
    // Actions set the view themselves; what is left is a thumb released after a drag.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // After an action the value equals top_ already, and the flag marks changes made by this
        // class, so both are passed over. A released thumb is rounded down to a row: 0x1237
        // becomes 0x1230.
        if (!updatingScroll_ && static_cast<unsigned>(value) != top_) ScrollTo(std::min<long>(value & ~0xFL, last_));
    });
    connect(scroll_, &QScrollBar::sliderMoved, this, [this](int value) {
        if (!(style_ & DataEditStyle::ThumbTip)) return;
        // The same rounding as on release, so the tip names the address the view will jump to.
        const unsigned address = std::min<unsigned>(static_cast<unsigned>(value) & ~0xFu, last_);
        tip_->FormatText("%04X", address);
        const QPoint at = scroll_->mapToGlobal(QPoint(-tip_->width() - 4, scroll_->height() / 2));
        tip_->SetPosition(at.x(), at.y());
    });
    connect(scroll_, &QScrollBar::sliderReleased, this, [this] { tip_->Show(false); });
    tip_->Create(this, 0);
    SetStyle(style);
    Measure();
    UpdateScrollBar();
}

DataEdit::~DataEdit() = default;

void DataEdit::SetStyle(unsigned style) {
    style_ = style;
    // With the tip, dragging the thumb only shows the address; the view follows on release.
    scroll_->setTracking(!(style_ & DataEditStyle::ThumbTip));
}

void DataEdit::SetEditFont(const QFont& font) {
    font_ = font;
    Measure();
    updateGeometry();  // the size it asks for is in the new font's characters
    update();
}

// Both sizes are at least 1, because mouse positions are divided by them.
void DataEdit::Measure() {
    const QFontMetrics fm(font_);
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1, fm.height());
    tip_->SetFont(font_);
}

// The last byte's frame ends at 6 + 3 * 15 - 0.5 + 3 = 53.5 characters, so 55 hold a full row. The
// minimum keeps that width but asks for only 4 of the 16 rows.
QSize DataEdit::sizeHint() const { return QSize(charWidth_ * 55 + scroll_->sizeHint().width(), lineHeight_ * 16); }
QSize DataEdit::minimumSizeHint() const { return QSize(sizeHint().width(), lineHeight_ * 4); }

void DataEdit::resizeEvent(QResizeEvent*) {
    const int w = scroll_->sizeHint().width();
    scroll_->setGeometry(width() - w, 0, w, height());
}

// Without an owner every byte reads as 0.
std::uint8_t DataEdit::Fetch(unsigned address) const { return owner_ ? owner_->FetchByte(address) : 0; }

// ---- view -------------------------------------------------------------------------------------

int DataEdit::LastVisibleRow() const { return static_cast<int>(std::min<unsigned>(15, (last_ - top_) / 16)); }

// Pulls the cursor back to the last address: with top_ 0x1200 and last_ 0x1234 the offset 0x34
// gives row 3, column 4. It relies on top_ <= last_, as the unsigned subtraction would wrap
// otherwise.
void DataEdit::ClampCursor() {
    if (CursorAddress() > last_) {
        const unsigned offset = last_ - top_;
        row_ = static_cast<int>(offset / 16);
        col_ = static_cast<int>(offset % 16);
    }
}

void DataEdit::UpdateScrollBar() {
    // setRange can change the value by itself when the range shrinks, so the flag must cover it as
    // well as setValue.
    updatingScroll_ = true;
    // Range 0..last + 255 with a page of 256: the thumb's top runs from 0 to the last address.
    scroll_->setRange(0, static_cast<int>(last_));
    scroll_->setValue(static_cast<int>(top_));
    updatingScroll_ = false;
}

// A target outside 0..last_ is refused, not clamped, and typing then goes on undisturbed. The
// target is a signed long so that a step above address 0 shows as negative.
bool DataEdit::ScrollTo(long top) {
    if (top < 0 || top > static_cast<long>(last_)) return false;
    // Must come before top_ changes, or a typed byte would go to the address that slides under the
    // cursor.
    Commit();
    top_ = static_cast<unsigned>(top);
    ClampCursor();
    UpdateScrollBar();
    update();
    return true;
}

bool DataEdit::ScrollBy(int delta) { return ScrollTo(static_cast<long>(top_) + delta); }

void DataEdit::ScrollAction(int action) {
    long target = top_;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: target = static_cast<long>(top_) + kScrollLine; break;
    case QAbstractSlider::SliderSingleStepSub: target = static_cast<long>(top_) - kScrollLine; break;
    case QAbstractSlider::SliderPageStepAdd: target = static_cast<long>(top_) + kScrollPage; break;
    case QAbstractSlider::SliderPageStepSub: target = static_cast<long>(top_) - kScrollPage; break;
    case QAbstractSlider::SliderToMinimum: target = 0; break;
    case QAbstractSlider::SliderToMaximum: target = last_; break;
    case QAbstractSlider::SliderMove:
        // Thumb positions land on a multiple of 16, never past the last address.
        target = std::min<long>(scroll_->sliderPosition() & ~0xFL, last_);
        updatingScroll_ = true;
        scroll_->setSliderPosition(static_cast<int>(target));
        updatingScroll_ = false;
        // Without tracking the view stays put during the drag; the valueChanged handler moves it
        // when the thumb is released.
        if (!scroll_->hasTracking()) return;
        break;
    default: return;
    }
    ScrollTo(target);  // a scroll past either end does not happen
    // The bar has already moved its slider for the action. If ScrollTo refused, as for a page down
    // from 0x180 with last_ 0x1FF, this puts the slider back to top_.
    updatingScroll_ = true;
    scroll_->setSliderPosition(static_cast<int>(top_));
    updatingScroll_ = false;
}

void DataEdit::SetView(const DataEditView& view) {
    // Typing ends against the old view, so a byte in progress still reaches the address it was
    // typed at.
    FinishTyping();
    // Order matters: the end is limited to 16 bits, the top to the end, and the cursor to the 256
    // bytes from the top. With top 0x100 and last 0xFFFF, a cursor of 0x400 lands on 0x1FF, row
    // 15, column 15.
    last_ = std::min<unsigned>(view.last, 0xFFFF);
    top_ = std::min(view.top, last_);
    const unsigned cursor = std::clamp(view.cursor, top_, std::min(top_ + 255, last_));
    row_ = static_cast<int>((cursor - top_) / 16);
    col_ = static_cast<int>((cursor - top_) % 16);
    UpdateScrollBar();
    update();
}

DataEditView DataEdit::GetView() const { return DataEditView{top_, CursorAddress(), last_}; }

// ---- typing -----------------------------------------------------------------------------------

void DataEdit::Commit() {
    if (committing_) return;  // commits never nest
    committing_ = true;
    // ByteEmpty is included: a byte whose digits were all deleted holds 0 and is committed as 0.
    if (state_ >= ByteEmpty && state_ <= ByteTwoDigits) {
        const unsigned address = CursorAddress();
        const std::uint8_t value = byte_;
        // Address and value are copied and the state is idle before the owner is called, so a
        // callback that reads or sets the view meets a control that has finished typing.
        state_ = Idle;
        update();
        if (owner_) owner_->ByteTyped(address, value);
        emit byteCommitted(address, value);
    } else if (AddressEntry()) {
        state_ = Idle;
        // The typed address becomes the top of the view as it is, without rounding to a row. The
        // cursor keeps its row and column unless that would pass the last address.
        top_ = std::min<unsigned>(address_, last_);
        ClampCursor();
        UpdateScrollBar();
        update();
    }
    committing_ = false;
}

void DataEdit::FinishTyping() { Commit(); }

void DataEdit::Enter() {
    // Read before Commit(), which resets the state. Enter moves the cursor on only after a typed
    // byte, not when idle or after an address.
    const bool byteTyped = state_ >= ByteEmpty && state_ <= ByteTwoDigits;
    Commit();
    if (byteTyped && (style_ & DataEditStyle::MoveRightAfterEnter)) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        keyPressEvent(&right);
    }
}

// Steps back one stage at a time: typed address digits return to the untouched address, an
// untouched address or a byte is dropped, and an idle control asks to cancel. The range tests
// depend on the numeric order of the states.
void DataEdit::Escape() {
    if (state_ >= ByteEmpty && state_ <= AddressFresh) {
        state_ = Idle;
    } else if (state_ > AddressFresh) {
        state_ = AddressFresh;
        address_ = static_cast<std::uint16_t>(top_);
    } else {
        if (style_ & DataEditStyle::KeepTabEscape) return;
        emit cancelRequested();
        // Cancel to the enclosing dialog, after this key is done.
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    update();
}

void DataEdit::Backspace() {
    switch (state_) {
    case Idle: {
        // With nothing typed, Backspace acts as the Left key, including its scrolling at the first
        // byte.
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        keyPressEvent(&left);
        return;
    }
    case ByteOneDigit:
    case ByteTwoDigits:
        // Drops the last digit: 0x3A becomes 0x03, and one more Backspace leaves 0 with the state
        // at ByteEmpty.
        byte_ >>= 4;
        --state_;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        address_ >>= 4;
        // States 6 to 9 stand for one to four typed digits and 5 for none, so 5 is the floor. An
        // untouched address is not shortened; it takes the default branch.
        state_ = state_ == 5 ? 5 : state_ - 1;
        break;
    default: return;
    }
    update();
}

// Digits shift in from the right. Typing 3, A, 7 into a byte gives 0x03, 0x3A, then 0xA7, since
// the cast keeps the low 8 bits.
void DataEdit::HexDigit(int d) {
    const auto digit = static_cast<std::uint8_t>(d);
    switch (state_) {
    case Idle:
    case ByteEmpty:
        byte_ = digit;
        state_ = ByteOneDigit;
        break;
    case ByteOneDigit:
        byte_ = static_cast<std::uint8_t>(byte_ * 16 + digit);
        state_ = ByteTwoDigits;
        // Posted and not called, so this key is finished before the commit runs along the same
        // path as a pressed Return. The event queue takes ownership, hence the heap allocation.
        if (style_ & DataEditStyle::CommitOnSecondDigit)
            QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        break;
    case ByteTwoDigits:
        byte_ = static_cast<std::uint8_t>(byte_ * 16 + digit);  // the last two digits count
        break;
    // The first digit replaces the address on show instead of extending it.
    case AddressFresh:
    case AddressEmpty:
        address_ = digit;
        state_ = 6;
        break;
    default:
        // A fifth digit pushes out the first: 0x1234 followed by 5 gives 0x2345, and the state
        // stays at 9.
        address_ = static_cast<std::uint16_t>(address_ * 16 + digit);  // 16 bits kept
        if (state_ < 9) ++state_;
        break;
    }
    update();
}

void DataEdit::StartAddressEntry() {
    // A byte in progress is delivered first, because both kinds of typing share the one state.
    Commit();
    state_ = AddressFresh;
    address_ = static_cast<std::uint16_t>(top_);
    update();
}

// Commits before the cursor moves, so a byte goes to the old position. A target past the last
// address ends on the last address, not on an empty cell.
void DataEdit::MoveCursor(int row, int col) {
    Commit();
    row_ = std::clamp(row, 0, 15);
    col_ = std::clamp(col, 0, 15);
    ClampCursor();
    update();
}

bool DataEdit::focusNextPrevChild(bool next) {
    if (style_ & DataEditStyle::KeepTabEscape) return false;  // Tab reaches keyPressEvent and is left alone
    Commit();
    return QWidget::focusNextPrevChild(next);
}

void DataEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Accepted up front; the default branches take this back for unknown keys, so that the parent
    // can have them.
    e->accept();

    if (key == Qt::Key_A && ctrl) {
        StartAddressEntry();
        return;
    }
    // Digits are tested by the event's text, so upper and lower case both work. With Ctrl held the
    // test is skipped and letters do not count as digits.
    if (!ctrl) {
        const QString t = e->text();
        if (t.size() == 1) {
            const int d = QStringLiteral("0123456789abcdef").indexOf(t.at(0).toLower());
            if (d >= 0 && t.at(0).isLetterOrNumber()) {
                HexDigit(d);
                return;
            }
        }
    }
    // These keys work in every typing state, so they come before the return that shuts out cursor
    // keys during address entry.
    switch (key) {
    case Qt::Key_Backspace: Backspace(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Enter(); return;
    case Qt::Key_Escape: Escape(); return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return;  // only reaches here with KeepTabEscape
    default: break;
    }
    if (AddressEntry()) return;  // no cursor keys while an address is typed

    if (ctrl) {
        switch (key) {
        // Ctrl moves the view and leaves the cursor's row and column alone. Single-byte steps mean
        // that a row may start at any address, not just a multiple of 16.
        case Qt::Key_Left: ScrollBy(-1); return;
        case Qt::Key_Right: ScrollBy(1); return;
        case Qt::Key_Up: ScrollBy(-kScrollLine); return;
        case Qt::Key_Down: ScrollBy(kScrollLine); return;
        case Qt::Key_PageUp: ScrollBy(-kScrollPage); return;
        case Qt::Key_PageDown: ScrollBy(kScrollPage); return;
        case Qt::Key_Home:
            Commit();
            top_ = 0;
            row_ = col_ = 0;
            UpdateScrollBar();
            update();
            return;
        case Qt::Key_End:
            Commit();
            // Puts the last address in the bottom right cell: last_ 0x1234 gives top_ 0x1135. With
            // fewer than 256 bytes the view starts at 0 and ClampCursor() brings the cursor back
            // to the end.
            top_ = last_ >= 255 ? last_ - 255 : 0;
            row_ = col_ = 15;
            ClampCursor();
            UpdateScrollBar();
            update();
            return;
        default: e->ignore(); return;
        }
    }
    switch (key) {
    case Qt::Key_Home: MoveCursor(row_, 0); return;
    case Qt::Key_End: MoveCursor(row_, 15); return;
    case Qt::Key_Left:
        if (col_ > 0)
            MoveCursor(row_, col_ - 1);
        else if (row_ > 0)
            MoveCursor(row_ - 1, 15);
        else if (top_ >= 16) {
            // Scrolling keeps the cursor in the first cell, so it is then moved to the row's end:
            // from 0x123 the top goes to 0x113 and the cursor to 0x122, one byte back.
            if (ScrollBy(-16)) MoveCursor(0, 15);
        } else {
            ScrollBy(-1);  // near address 0 the view steps by one byte
        }
        return;
    case Qt::Key_Right:
        // Stops at the last address; without it, the step to the next row could commit and scroll
        // for nothing.
        if (CursorAddress() >= last_) return;
        if (col_ < 15)
            MoveCursor(row_, col_ + 1);
        else if (row_ < 15)
            MoveCursor(row_ + 1, 0);
        else if (ScrollBy(16))
            MoveCursor(15, 0);
        return;
    case Qt::Key_Up:
        if (row_ > 0)
            MoveCursor(row_ - 1, col_);
        else
            ScrollBy(-16);
        return;
    case Qt::Key_Down:
        // Below a short last row the cursor slides left: with top_ 0x100 and last_ 0x123, going
        // down from 0x118 aims at 0x128 and ends at 0x123.
        if (row_ < 15)
            MoveCursor(row_ + 1, col_);
        else
            ScrollBy(16);
        return;
    case Qt::Key_PageUp:
        // The first press goes to the top row and only the next one scrolls; Page Down does
        // likewise with the last row that holds bytes.
        if (row_ > 0)
            MoveCursor(0, col_);
        else
            ScrollBy(-kScrollPage);
        return;
    case Qt::Key_PageDown:
        if (row_ < LastVisibleRow())
            MoveCursor(LastVisibleRow(), col_);
        else
            ScrollBy(kScrollPage);
        return;
    default: e->ignore(); return;
    }
}

// ---- mouse and focus --------------------------------------------------------------------------

void DataEdit::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    const int row = std::min(std::max(pos.y(), 0) / lineHeight_, 15);
    // A click on the strip picks a row and keeps the column. It is ignored during address entry,
    // so a double click there does not end what is being typed.
    if (pos.x() < AddressStripWidth()) {
        if (!AddressEntry()) MoveCursor(row, col_);
        return;
    }
    // Columns start half a character before their digits.
    const double x = pos.x() - 5.5 * charWidth_;
    // With 8-pixel characters, x = 70 gives 26 / 24, column 1, although its digits start at 72.
    // Positions beyond either side go to the nearest column.
    const int col = x < 0 ? 0 : std::min(static_cast<int>(x / (3 * charWidth_)), 15);
    // The address is applied first, so the clicked row and column count from the new top.
    if (AddressEntry()) Commit();
    MoveCursor(row, col);
}

void DataEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->position().x() < AddressStripWidth())
        StartAddressEntry();
    else
        mousePressEvent(e);
}

void DataEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The cursor frame's colour depends on focus.
    update();
}

void DataEdit::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    // Leaving the control delivers what was typed, as Enter would, but without moving the cursor.
    Commit();
    update();
}

// ---- painting ---------------------------------------------------------------------------------

void DataEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    const QPalette& pal = palette();
    const int cw = charWidth_;
    const int lh = lineHeight_;
    const int strip = AddressStripWidth();
    const int areaWidth = width() - scroll_->width();

    // The widget is marked as painting all of its area, so the background left of the scroll bar
    // has to be filled here.
    p.fillRect(QRect(0, 0, areaWidth, height()), pal.color(QPalette::Base));
    // Address strip with its edge: highlight, light, face and shadow lines.
    p.fillRect(QRect(0, 0, strip, height()), Color3DLight());
    ColorLine(p, Color3DHighlight(), strip, 0, strip, height());
    ColorLine(p, Color3DLight(), strip + 1, 0, strip + 1, height());
    ColorLine(p, Color3DFace(), strip + 2, 0, strip + 2, height());
    ColorLine(p, Color3DShadow(), strip + 3, 0, strip + 3, height());

    const QColor text = pal.color(QPalette::Text);
    for (int row = 0; row < 16; ++row) {
        const unsigned rowAddress = top_ + static_cast<unsigned>(row * 16);
        if (rowAddress > last_) break;  // rows stop after the last address
        const int y = row * lh;
        if (row == row_ && !AddressEntry())
            TwoColorRect(p, Color3DHighlight(), Color3DShadow(), QRect(0, y, strip, lh));
        if (row == 0 && AddressEntry()) {
            ColorFormatTextOut(p, kTypedColor, 2, y, "%04X", address_);
        } else {
            // The cursor's row shows the cursor's exact address: row 2, column 5 from top 0 reads
            // 0025, while other rows show their first byte.
            const unsigned shown = row == row_ && !AddressEntry() ? CursorAddress() : rowAddress;
            ColorFormatTextOut(p, text, 2, y, "%04X", shown);
        }
        for (int col = 0; col < 16; ++col) {
            const unsigned address = rowAddress + static_cast<unsigned>(col);
            if (address > last_) break;
            const int x = 6 * cw + 3 * cw * col;
            // A byte in progress is drawn from byte_ in the typing colour, because the owner does
            // not get it until the commit.
            const bool typing = row == row_ && col == col_ && state_ >= ByteEmpty && state_ <= ByteTwoDigits;
            if (typing)
                ColorFormatTextOut(p, kTypedColor, x, y, "%02X", byte_);
            else
                ColorFormatTextOut(p, text, x, y, "%02X", Fetch(address));
        }
    }
    // Cursor frame around the byte, or around the first row's address while one is typed.
    if (AddressEntry()) {
        ColorRect(p, pal.color(QPalette::Highlight), QRect(0, 0, strip, lh), false);
    } else {
        const QColor frame = hasFocus() ? pal.color(QPalette::Highlight) : Color3DFace();
        // Three characters wide and starting half a character early, the frame centres the two
        // digits and covers the same span that a mouse click maps to this column.
        const int x = 6 * cw + 3 * cw * col_ - cw / 2;
        ColorRect(p, frame, QRect(x, row_ * lh, 3 * cw, lh), false);
    }
}
