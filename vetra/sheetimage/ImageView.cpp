/*
 * Shows one side of a sheet record as a scrollable grid of cell levels, below a ruler of cell
 * numbers and a draggable bar. The sheet child keeps its own copies of the records and uses one
 * layout object for painting, scrolling and finding columns. New fonts, sides or records pass
 * through Relayout, while the level range and display flags only cause a repaint. When the columns
 * move, the sheet emits a signal and the composite converts the position for the ruler, which
 * keeps the numbers above their cells.
 */
#include "vetra/sheetimage/ImageView.h"

#include "winkit/ui/WindowFit.h"
#include "vetra/sheetimage/SheetImageText.h"
#include "winkit/ui/AccessibleView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "vetra/sheetimage/SheetImageText.h"
#include "winkit/ui/Splitter.h"

namespace {

// One pixel is added to the font's own spacing: a height of 13 with no leading gives lines of 14.
int LineHeightOf(const QFont& font) {
    const QFontMetrics fm(font);
    return fm.height() + fm.leading() + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet child

ImageViewSheet::ImageViewSheet(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("ClassImageViewSheet"));
    // The levels as the text rendering writes them: a row of digits for each TM.
    ExposeView(this, QStringLiteral("Sheet image"), [this] {
        QStringList rows{QStringLiteral("%1 side, %2 TMs, %3 cells")
                             .arg(layout.Side() == SheetRecord::Back ? "Back" : "Front")
                             .arg(layout.TMs())
                             .arg(layout.Cells())};
        for (int tm = 0; tm < layout.TMs(); ++tm) {
            QString row = QStringLiteral("TM %1: ").arg(tm + 1);
            for (int cell = 0; cell < layout.Cells(); ++cell) {
                // Without a record each cell counts as level 0, so the text can be built before
                // anything is loaded.
                const int level = content.record ? content.record->Side(layout.Side()).Row(tm)[cell] : 0;
                // A level outside the range becomes a space, not nothing, so later cells keep
                // their column in the text.
                row += level >= content.rangeLow && level <= content.rangeHigh
                           ? QChar::fromLatin1(SheetLevelDigit(level))
                           : QLatin1Char(' ');
            }
            rows << row;
        }
        return rows.join(QLatin1Char('\n'));
    });
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::OpenHandCursor);
    // Qt does not clear the background of an opaque widget, so painting has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    levelFont = ViewFixedFont();
    labelFont = font();
    painter.SetPalette(palette());
    // The fonts must reach the painter before Relayout, which takes the layout's metrics from it.
    painter.SetFonts(levelFont, labelFont, devicePixelRatioF());
    Relayout();
}

ImageViewSheet::~ImageViewSheet() = default;

void ImageViewSheet::SetLabelFont(const QFont& f) {
    labelFont = f;
    painter.SetFonts(levelFont, labelFont, devicePixelRatioF());
    Relayout();
}

void ImageViewSheet::SetLevelFont(const QFont& f) {
    levelFont = f;
    painter.SetFonts(levelFont, labelFont, devicePixelRatioF());
    Relayout();
}

// Copies both records, so the caller may change or free its own afterwards. A null pointer drops
// the corresponding copy, and existing buffers are reused.
void ImageViewSheet::SetRecords(const SheetRecord* newRecord, const SheetRecord* newOverlay) {
    if (newRecord) {
        if (!record) record = std::make_unique<SheetRecord>();
        std::memcpy(record.get(), newRecord, sizeof(SheetRecord));
    } else {
        record.reset();
    }
    if (newOverlay) {
        if (!overlay) overlay = std::make_unique<SheetRecord>();
        std::memcpy(overlay.get(), newOverlay, sizeof(SheetRecord));
    } else {
        overlay.reset();
    }
    // content holds plain pointers into the two owned copies, so they are refreshed here: a reset
    // or a first allocation has changed them.
    content.record = record.get();
    content.overlay = overlay.get();
    Relayout();
    // This has to follow Relayout, because the scroll bar clamps the value to a range that depends
    // on the new record's TM count.
    verticalScrollBar()->setValue(layout.ScrollYForNewRecord(verticalScrollBar()->value()));
}

void ImageViewSheet::SetSide(int side, int cells) {
    layout.SetSide(side, cells);
    Relayout();
}

// Both ends are clamped to the levels 0 to 15, so -3 and 20 become 0 and 15. They are not swapped:
// a low end above the high end matches no level in the text rendering.
void ImageViewSheet::SetRange(int low, int high) {
    content.rangeLow = std::clamp(low, 0, 15);
    content.rangeHigh = std::clamp(high, 0, 15);
    viewport()->update();
}

void ImageViewSheet::ShowTMValue(bool show) {
    content.showTMValue = show;
    viewport()->update();
}

void ImageViewSheet::ShowGrayscale(bool show) {
    content.showGrayscale = show;
    viewport()->update();
}

void ImageViewSheet::ScrollHorizontally(int position) { horizontalScrollBar()->setValue(position); }

void ImageViewSheet::ScrollVertically(int position) { verticalScrollBar()->setValue(std::max(0, position)); }

// Scrolls to the first marked row of the overlay, and does nothing without an overlay or a mark.
void ImageViewSheet::ShowFirstMark() {
    if (!overlay) return;
    const int tm = FirstMarkedRow(*overlay, layout.Side(), layout.TMs(), layout.Cells());
    if (tm < 0) return;
    // The range must be current before the value is set, or the bar could clamp the target to an
    // old maximum.
    UpdateScrollBars();
    const int top = layout.RowTop(verticalScrollBar()->value(), tm);
    // A row counts as visible only when it fits completely: with lines of 20 in a viewport of 100,
    // a top of 80 stays put and 81 scrolls.
    if (top >= 0 && top + layout.LineHeight() <= viewport()->height()) return;  // in view already
    verticalScrollBar()->setValue(layout.ScrollYToShowRow(tm, viewport()->height()));
}

QPoint ImageViewSheet::ScrollPosition() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

// The result is in viewport coordinates and includes the horizontal scroll position, so it has to
// be asked for again after scrolling or resizing.
int ImageViewSheet::FirstColumnCentre() const {
    const int boxLeft = layout.BoxLeft(viewport()->width(), horizontalScrollBar()->value());
    return layout.CellX(boxLeft, 0) + layout.LevelCharWidth() / 2;
}

// The order matters: metrics and TM counts determine the scroll ranges, and the scroll position
// then determines where the columns are reported.
void ImageViewSheet::Relayout() {
    painter.ApplyMetrics(layout);
    layout.SetTMCounts(SheetTMCount(record.get(), SheetRecord::Front), SheetTMCount(record.get(), SheetRecord::Back));
    UpdateScrollBars();
    ReportColumns();
    viewport()->update();
}

void ImageViewSheet::UpdateScrollBars() {
    const QSize view = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, layout.MaxScrollX(view.width()));
    // The page step is at least 1 even while the viewport has no size.
    h->setPageStep(std::max(1, view.width()));
    h->setSingleStep(layout.LevelCharWidth());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, layout.MaxScrollY(view.height()));
    v->setPageStep(std::max(1, view.height()));
    v->setSingleStep(layout.LineHeight());
}

void ImageViewSheet::ReportColumns() {
    const int first = FirstColumnCentre();
    const int pitch = layout.Pitch();
    // Vertical scrolling also ends up here but leaves both values alone, so the ruler is not
    // repainted for it. The new values are stored before the signal goes out, so a nested call
    // with the same position stops here.
    if (first == lastFirstColumn && pitch == lastPitch) return;
    lastFirstColumn = first;
    lastPitch = pitch;
    emit ColumnsChanged(first, pitch);
}

void ImageViewSheet::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    painter.Paint(p, layout, content, viewport()->size(), ScrollPosition(), event->rect());
    // Drawn after the content, which would otherwise cover it. Both focus handlers request an
    // update so that this frame appears and disappears.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(viewport());
        option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Dark);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, viewport());
    }
}

// The viewport size sets the scroll ranges and page steps, and its width also enters the left edge
// of the grid, so the columns may move without any scrolling.
void ImageViewSheet::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    ReportColumns();
}

void ImageViewSheet::scrollContentsBy(int, int) {
    // Only the visible rows are painted again; the layout itself does not change.
    ReportColumns();
    // The deltas are not needed, since painting reads the current scroll bar values.
    viewport()->update();
}

void ImageViewSheet::keyPressEvent(QKeyEvent* event) {
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl turns a left or right step from one character into a full viewport width. The scroll
    // bars clamp every target, so the cases below need no bounds checks.
    const int across = ctrl ? viewport()->width() : layout.LevelCharWidth();
    switch (event->key()) {
    case Qt::Key_Up: v->setValue(v->value() - layout.LineHeight()); break;
    case Qt::Key_Down: v->setValue(v->value() + layout.LineHeight()); break;
    case Qt::Key_PageUp: v->setValue(v->value() - viewport()->height()); break;
    case Qt::Key_PageDown: v->setValue(v->value() + viewport()->height()); break;
    case Qt::Key_Home: v->setValue(v->minimum()); break;
    case Qt::Key_End: v->setValue(v->maximum()); break;
    case Qt::Key_Left: h->setValue(h->value() - across); break;
    case Qt::Key_Right: h->setValue(h->value() + across); break;
    // Returning here skips the accept below, so keys not handled by this view keep the base
    // class's treatment.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void ImageViewSheet::wheelEvent(QWheelEvent* event) {
    // Whole notches scroll by the system's lines per notch; touchpads add up in eighths.
    const QPoint angle = event->angleDelta();
    // One notch is 120 units: with 3 lines of 14 pixels it scrolls 120 * 3 * 14 / 120 = 42 pixels.
    // Multiplying first keeps small deltas from vanishing: 30 units still give 10 pixels.
    const int lines = QApplication::wheelScrollLines();
    if (angle.y() != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - angle.y() * lines * layout.LineHeight() / 120);
    if (angle.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                        angle.x() * lines * layout.LevelCharWidth() / 120);
    event->accept();
}

void ImageViewSheet::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragStart = event->position().toPoint();
        // Moves are measured from the press and not from the previous event, so rounding or
        // clamping at an edge does not add up during a drag.
        dragScrollStart = ScrollPosition();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ImageViewSheet::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) return;
    const QPoint moved = event->position().toPoint() - dragStart;
    // The scroll value runs against the pointer so that the sheet follows the hand: a start of 200
    // and a move of 30 to the right give 170.
    horizontalScrollBar()->setValue(dragScrollStart.x() - moved.x());
    verticalScrollBar()->setValue(dragScrollStart.y() - moved.y());
    event->accept();
}

void ImageViewSheet::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging) {
        dragging = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Qt sends this in place of the second press, so no drag starts, and the release that follows
// finds dragging false.
void ImageViewSheet::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
    event->accept();
}

void ImageViewSheet::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ImageViewSheet::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ImageViewSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The painter was handed the palette in the constructor, so a change has to be passed on
        // explicitly.
        painter.SetPalette(palette());
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Ruler

ImageViewRuler::ImageViewRuler(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ClassImageViewRuler"));
    ExposeView(this, QStringLiteral("Cell ruler"), [this] {
        return QStringLiteral("Cells 1 to %1 of the %2 side")
            .arg(cells)
            .arg(side == SheetRecord::Back ? "back" : "front");
    });
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageViewRuler::SetLabelFont(const QFont& f) {
    setFont(f);
    update();
}

void ImageViewRuler::SetSide(int newSide, int newCells) {
    side = newSide;
    cells = newCells;
    update();
}

// The centre is expected in the ruler's own coordinates; PassColumns does the conversion.
void ImageViewRuler::SetColumns(int firstColumnCentre, int newPitch) {
    firstColumn = firstColumnCentre;
    pitch = newPitch;
    update();
}

int ImageViewRuler::LineHeight() const { return LineHeightOf(font()); }

// This font is held in reserve: painting uses it only when digits of the label font are too wide
// for the columns.
void ImageViewRuler::SetLevelFont(const QFont& f) {
    columnFont = f;
    hasColumnFont = true;
    update();
}

void ImageViewRuler::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect inside = contentsRect();
    p.fillRect(event->rect(), palette().color(QPalette::Dark));
    p.setClipRect(inside);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int line = LineHeight();

    // The title moves up (and is clipped) when the ruler is shorter than three lines.
    const QString title =
        QStringLiteral("%1 Side").arg(side == SheetRecord::Back ? QStringLiteral("Back") : QStringLiteral("Front"));
    // With lines of 14 the title needs 42 pixels: an inside height of 30 moves it up by 12, and 42
    // or more leaves it at the top.
    const int titleY = inside.top() + std::min(0, inside.height() - 3 * line);
    DrawEmbossedText(p, palette(), inside.left() + (inside.width() - fm.horizontalAdvance(title)) / 2, titleY, title);

    const int bottomLine = inside.bottom() + 1 - line;
    // With lines of 16 this is 30 pixels above the lower edge, so the tens overlap the units line
    // by 2 pixels and sit close to it.
    const int tensLine = inside.bottom() + 1 - (15 * line) / 8;
    int digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    // Digits as wide as the column spacing would run together. The absolute value allows for a
    // negative pitch, where numbers run from right to left.
    if (hasColumnFont && digitWidth >= std::abs(pitch)) {
        p.setFont(columnFont);
        digitWidth = QFontMetrics(columnFont).horizontalAdvance(QLatin1Char('0'));
    }
    for (int n = 1; n <= cells; ++n) {
        // With a first centre of 50, a pitch of 10 and digits 6 wide, cell 12 starts at 50 + 110 -
        // 3 = 157.
        const int x = firstColumn + (n - 1) * pitch - digitWidth / 2;
        // Skipping instead of stopping works for either sign of the pitch, since hidden columns
        // can come first or last.
        if (x + digitWidth < inside.left() || x > inside.right()) continue;
        DrawEmbossedText(p, palette(), x, bottomLine, QString(QChar('0' + n % 10)));
        // Cell 20 gets a 0 below and a 2 above. The tens are a single character, which holds for
        // up to 99 cells.
        if (n % 10 == 0) DrawEmbossedText(p, palette(), x, tensLine, QString(QChar('0' + n / 10)));
    }
}

// ---------------------------------------------------------------------------------------------
// Composite view

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClassImageView"));
    ruler = new ImageViewRuler(this);
    splitter = new Splitter(this);  // horizontal bar, dragged up and down
    sheet = new ImageViewSheet(this);
    // Focus given to the composite goes to the sheet, where the scrolling keys are handled.
    setFocusProxy(sheet);
    setFocusPolicy(Qt::StrongFocus);
    connect(sheet, &ImageViewSheet::ColumnsChanged, this, &ImageView::PassColumns);
    connect(sheet, &ImageViewSheet::DoubleClicked, this, &ImageView::DoubleClicked);
    connect(splitter, &Splitter::dragAccepted, this, [this](int offset, Splitter*) { MoveSplitterBy(offset); });
    // Three and a half lines plus both frame edges: lines of 14 and a frame of 1 give 49 + 2 = 51.
    // The inside is then taller than the three lines that the title needs.
    rulerHeight = (7 * ruler->LineHeight()) / 2 + 2 * ruler->frameWidth();
    LayoutChildren();
}

ImageView::~ImageView() = default;

void ImageView::SetLabelFont(const QFont& f) {
    ruler->SetLabelFont(f);
    sheet->SetLabelFont(f);
    // The default height is computed again for the new font, which replaces a height set by
    // dragging.
    rulerHeight = (7 * ruler->LineHeight()) / 2 + 2 * ruler->frameWidth();
    LayoutChildren();
}

void ImageView::SetLevelFont(const QFont& f) {
    ruler->SetLevelFont(f);
    sheet->SetLevelFont(f);
}

void ImageView::SetRecords(const SheetRecord* record, const SheetRecord* overlay) {
    sheet->SetRecords(record, overlay);
}

// Both children need the same side and cell count, or the ruler would number cells that the sheet
// does not show.
void ImageView::SetSide(int side, int cells) {
    ruler->SetSide(side, cells);
    sheet->SetSide(side, cells);
}

void ImageView::SetRange(int low, int high) { sheet->SetRange(low, high); }
void ImageView::ShowTMValue(bool show) { sheet->ShowTMValue(show); }
void ImageView::ShowGrayscale(bool show) { sheet->ShowGrayscale(show); }
void ImageView::ScrollHorizontally(int position) { sheet->ScrollHorizontally(position); }
void ImageView::ScrollVertically(int position) { sheet->ScrollVertically(position); }

void ImageView::ShowFirstMark() { sheet->ShowFirstMark(); }

void ImageView::MoveSplitterBy(int distance) {
    // At height 200 with a bar of 5 the ruler can take 0 to 195; at 0 it is hidden and the bar
    // sits at the top.
    rulerHeight = std::clamp(rulerHeight + distance, 0, std::max(0, height() - SplitterThickness));
    LayoutChildren();
}

void ImageView::resizeEvent(QResizeEvent*) { LayoutChildren(); }

void ImageView::LayoutChildren() {
    const int w = width();
    // Only the local value is cut to fit. rulerHeight keeps the chosen size, so the ruler regains
    // it when a small window grows again.
    const int top = std::min(rulerHeight, std::max(0, height() - SplitterThickness));
    ruler->setGeometry(0, 0, w, top);
    splitter->setGeometry(0, top, w, SplitterThickness);
    sheet->setGeometry(0, top + SplitterThickness, w, std::max(0, height() - top - SplitterThickness));
    UpdateSplitterLimits();
    // Called directly because the sheet signals changes only, and its first report came from its
    // constructor, before the signal was connected.
    PassColumns(sheet->FirstColumnCentre(), sheet->Layout().Pitch());
}

void ImageView::UpdateSplitterLimits() {
    // The limits are distances from the bar's present position, so they must follow each change of
    // it. At height 200, with a ruler of 50 and a bar of 5, they are -50 and 140, which leaves 5
    // pixels of sheet.
    splitter->SetLimits(-rulerHeight, std::max(0, height() - rulerHeight - 2 * SplitterThickness));
}

// The sheet reports positions inside its frame, while the ruler paints from its outer edge. If the
// viewport is inset by 2, a centre of 40 becomes 42.
void ImageView::PassColumns(int firstColumnCentre, int pitch) {
    // Sheet viewport coordinates to ruler coordinates.
    const int offset = sheet->viewport()->mapTo(this, QPoint(0, 0)).x() - ruler->mapTo(this, QPoint(0, 0)).x();
    ruler->SetColumns(firstColumnCentre + offset, pitch);
}
