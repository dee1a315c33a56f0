// Where everything of the on-screen sheet image goes, and how it is painted. Plain classes:
// the view widgets only hand them their size, scroll position and fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

#include "vetra/sheetimage/SheetViewState.h"

class QPainter;

// Geometry of the sheet child in view coordinates (scroll offsets already applied).
// cw, lw: average character widths of the level and label fonts; h, lh: their line heights.
class SheetImageLayout {
public:
    static constexpr int BoxChars = 55;
    static constexpr int MarginLabelChars = 14;  // both sides together, for the TM numbers

    void SetMetrics(int levelCharWidth, int labelCharWidth, int levelLineHeight, int labelLineHeight);
    void SetTMCounts(int front, int back);
    void SetSide(int side, int cells);

    int LevelCharWidth() const { return cw; }
    int LabelCharWidth() const { return lw; }
    int LineHeight() const { return h; }
    int LabelLineHeight() const { return lh; }
    int Side() const { return side; }
    int Cells() const { return cells; }
    int TMs() const { return side == SheetRecord::Back ? backTMs : frontTMs; }
    int MaxTMs() const { return frontTMs > backTMs ? frontTMs : backTMs; }
    bool HasTMs() const { return frontTMs != 0 || backTMs != 0; }

    int ContentWidth() const { return BoxWidth() + MarginLabelChars * lw; }
    int ContentHeight() const { return (MaxTMs() + 4) * h; }  // a line above and below the box
    // 55 cw, or the few pixels more that keep the far cell of a wide-pitch side off the frame
    // when the level font is small.
    int BoxWidth() const;
    // Pixels kept clear between a cell and the timing mark bar or the box frame.
    int CellMargin() const { return cw / 4 > 2 ? cw / 4 : 2; }
    int BoxHeight() const { return (MaxTMs() + 2) * h; }
    // Centred when the view is wider than the content, scrolled otherwise.
    int BoxLeft(int viewWidth, int scrollX) const;
    int BoxTop(int scrollY) const { return h - scrollY; }
    QRect Box(int viewWidth, QPoint scroll) const;

    // Signed distance from one cell column to the next (negative on the back).
    int Pitch() const;
    // x of the first cell; the timing mark sits just outside it towards the near box edge.
    int TMColumn(int boxLeft) const;
    int CellX(int boxLeft, int cell) const { return TMColumn(boxLeft) + cell * Pitch(); }
    int RowTop(int scrollY, int tm) const { return (5 * h) / 2 + tm * h - scrollY; }
    QRect CellRect(int boxLeft, int rowTop, int cell) const { return {CellX(boxLeft, cell), rowTop, cw, h}; }
    QRect TMBar(int boxLeft, int rowTop) const;
    int TMValueX(int boxLeft) const;
    // TM numbers end 2 lw left of the box on the front and start 2 lw right of it on the back.
    int TMNumberX(int boxLeft) const;

    // Scroll limits.
    int MaxScrollX(int viewWidth) const;
    int MaxScrollY(int viewHeight) const;
    // A new record pulls the vertical position back to at most (larger TM count × h − 1).
    int ScrollYForNewRecord(int scrollY) const;
    // The scroll that shows row tm (from 0) whole with two rows above it, in a view of the height.
    int ScrollYToShowRow(int tm, int viewHeight) const;

    // The rows [first, last) that meet the band y0..y1 of the view.
    void RowsIn(int scrollY, int y0, int y1, int& first, int& last) const;

private:
    int cw = 8, lw = 6, h = 16, lh = 14;
    int frontTMs = 0, backTMs = 0;
    int side = SheetRecord::Front;
    int cells = 47;
};

// What the sheet child shows; the records are the view's own copies.
struct SheetImageContent {
    const SheetRecord* record = nullptr;   // null counts as all zero
    const SheetRecord* overlay = nullptr;  // null: no marks
    int rangeLow = 0, rangeHigh = 15;
    bool showTMValue = false;
    bool showGrayscale = false;
};

// Paints the sheet child. Keeps pre-rendered digits of both fonts so a full repaint of
// 256 rows is a few thousand image copies rather than text layouts.
class SheetImagePainter {
public:
    static constexpr QRgb OverlayColor1 = qRgb(255, 192, 160);
    static constexpr QRgb OverlayColor2 = qRgb(160, 192, 255);
    static constexpr QRgb LightTMBar = qRgb(224, 224, 224);
    static QRgb GrayOf(int level) { return qRgb(240 - 16 * level, 240 - 16 * level, 240 - 16 * level); }

    void SetFonts(const QFont& levelFont, const QFont& labelFont, qreal devicePixelRatio = 1.0);
    void SetPalette(const QPalette& palette);
    // Metrics of the fonts as the layout wants them.
    void ApplyMetrics(SheetImageLayout& layout) const;

    void Paint(QPainter& p, const SheetImageLayout& layout, const SheetImageContent& content, QSize view, QPoint scroll,
               const QRect& exposed) const;

    const QFont& LevelFont() const { return levelFont; }
    const QFont& LabelFont() const { return labelFont; }

private:
    void BuildGlyphs();
    void DrawLabelNumber(QPainter& p, int x, int y, unsigned number, bool alignRight) const;

    QFont levelFont, labelFont;
    qreal dpr = 1.0;
    QColor background, text, window, boxShadow;
    std::array<QImage, 16> levelGlyphs;  // "0".."F", black
    std::array<QImage, 10> labelGlyphs;  // "0".."9" in the text colour
    std::array<QImage, 10> labelShades;  // the same in the window colour (emboss)
    int labelDigitWidth = 6;
};

// Embossed text: the window colour one pixel down and right, the text colour on top.
void DrawEmbossedText(QPainter& p, const QPalette& palette, int x, int y, const QString& text);

// The first row (TM from 0) of the side that has a mark in the overlay among its first `tms` rows
// and `cells` cells, or -1.
int FirstMarkedRow(const SheetRecord& overlay, int side, int tms, int cells);
