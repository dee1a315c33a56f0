#pragma once
// DataEdit: the hexadecimal data editor. It shows 16 rows of 16 bytes with their addresses, holds no
// data itself, asks its owner for each byte it paints and reports each byte the operator types.

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>

class PopUpTip;
class QScrollBar;

namespace DataEditStyle {
inline constexpr unsigned CommitOnSecondDigit = 0x01;  // commit as soon as the second digit is typed
inline constexpr unsigned MoveRightAfterEnter = 0x02;  // after Enter or Space on a byte, move right
inline constexpr unsigned ThumbTip = 0x04;             // while the thumb is dragged, show the address in a tip
inline constexpr unsigned KeepTabEscape = 0x08;        // leave Tab and Escape alone
}  // namespace DataEditStyle

// The owner's side: where the bytes come from and go to.
class DataEditOwner {
public:
    virtual ~DataEditOwner();
    virtual std::uint8_t FetchByte(unsigned address) = 0;
    // The operator finished typing a byte for that address.
    virtual void ByteTyped(unsigned address, std::uint8_t value) = 0;
};

struct DataEditView {
    unsigned top = 0;        // first address shown
    unsigned cursor = 0;     // address of the cursor byte
    unsigned last = 0xFFFF;  // highest address that exists
};

class DataEdit : public QWidget {
    Q_OBJECT
public:
    // Edit states: 0 idle; 1 byte typing with no digit left, 2 one digit, 3 two digits; 4 address
    // entry with nothing typed, 5 the same after Backspace, 6..9 one to four address digits typed.
    enum State { Idle = 0, ByteEmpty = 1, ByteOneDigit = 2, ByteTwoDigits = 3, AddressFresh = 4, AddressEmpty = 5 };

    explicit DataEdit(QWidget* parent = nullptr, unsigned style = 0);
    ~DataEdit() override;

    void SetOwner(DataEditOwner* owner) { owner_ = owner; }
    void SetStyle(unsigned style);
    unsigned Style() const { return style_; }
    void SetEditFont(const QFont& font);

    // Finish any typing now (as losing the focus does).
    void FinishTyping();
    // Finish typing, set the view, recompute the scroll bar and repaint.
    void SetView(const DataEditView& view);
    DataEditView GetView() const;

    int EditState() const { return state_; }
    std::uint8_t TypedByte() const { return byte_; }
    std::uint16_t TypedAddress() const { return address_; }
    int CursorRow() const { return row_; }
    int CursorColumn() const { return col_; }
    unsigned CursorAddress() const { return top_ + static_cast<unsigned>(row_ * 16 + col_); }
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    int AddressStripWidth() const { return 4 * charWidth_ + 5; }
    QScrollBar* ScrollBar() const { return scroll_; }
    PopUpTip* Tip() const { return tip_.get(); }

    QSize sizeHint() const override;
    // Never narrower than its sixteen columns beside the scroll bar.
    QSize minimumSizeHint() const override;

signals:
    void byteCommitted(unsigned address, quint8 value);
    // Escape with nothing to cancel (the enclosing dialog is also rejected).
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Commit();
    void Enter();
    void Escape();
    void Backspace();
    void HexDigit(int d);
    void StartAddressEntry();
    bool ScrollBy(int delta);  // false when it would leave 0..last
    bool ScrollTo(long top);
    void MoveCursor(int row, int col);
    void ClampCursor();
    int LastVisibleRow() const;
    void UpdateScrollBar();
    void ScrollAction(int action);
    void Measure();
    bool AddressEntry() const { return state_ >= AddressFresh; }
    std::uint8_t Fetch(unsigned address) const;

    DataEditOwner* owner_ = nullptr;
    unsigned style_;
    unsigned top_ = 0;
    unsigned last_ = 0xFFFF;
    int row_ = 0;
    int col_ = 0;
    int state_ = Idle;
    std::uint8_t byte_ = 0;
    std::uint16_t address_ = 0;
    bool committing_ = false;
    bool updatingScroll_ = false;
    QFont font_;
    int charWidth_ = 8;
    int lineHeight_ = 16;
    QScrollBar* scroll_;
    std::unique_ptr<PopUpTip> tip_;
};
