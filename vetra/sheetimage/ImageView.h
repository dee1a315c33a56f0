// The composite sheet image view: a ruler of cell numbers on top, a splitter bar, and the
// scrolling sheet child below. Each holds its own copies of what it shows.
#pragma once

#include <QAbstractScrollArea>
#include <QFrame>
#include <QPointer>

#include <memory>

#include "vetra/sheetimage/SheetImageLayout.h"

class Splitter;

class ImageViewSheet : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageViewSheet(QWidget* parent = nullptr);
    ~ImageViewSheet() override;

    void SetLabelFont(const QFont& font);
    void SetLevelFont(const QFont& font);
    // Copies both; a missing record counts as all zero, a missing overlay draws no marks.
    void SetRecords(const SheetRecord* record, const SheetRecord* overlay);
    void SetSide(int side, int cells);
    void SetRange(int low, int high);
    void ShowTMValue(bool show);
    void ShowGrayscale(bool show);
    void ScrollHorizontally(int position);
    void ScrollVertically(int position);
    // Scrolls the first marked row of the overlay into view, when it is not in view.
    void ShowFirstMark();

    const SheetImageLayout& Layout() const { return layout; }
    const SheetImageContent& Content() const { return content; }
    QPoint ScrollPosition() const;
    // x (viewport coordinates) of the centre of the first cell column.
    int FirstColumnCentre() const;

signals:
    // Where the cell columns are, for the ruler: first column centre and signed pitch.
    void ColumnsChanged(int firstColumnCentre, int pitch);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Relayout();  // fonts, counts or side changed
    void UpdateScrollBars();
    void ReportColumns();

    SheetImageLayout layout;
    SheetImagePainter painter;
    SheetImageContent content;
    std::unique_ptr<SheetRecord> record, overlay;
    QFont levelFont, labelFont;
    bool dragging = false;
    QPoint dragStart, dragScrollStart;
    int lastFirstColumn = 0, lastPitch = 0;
};

class ImageViewRuler : public QFrame {
    Q_OBJECT
public:
    explicit ImageViewRuler(QWidget* parent = nullptr);
    void SetLabelFont(const QFont& font);
    // The columns' own font: the cell numbers use it when the label font's digits are wider than
    // the column pitch (they would run together).
    void SetLevelFont(const QFont& font);
    void SetSide(int side, int cells);
    void SetColumns(int firstColumnCentre, int pitch);
    int LineHeight() const;
    int FirstColumn() const { return firstColumn; }
    int Pitch() const { return pitch; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side = 0, cells = 47;
    int firstColumn = 0, pitch = 8;
    QFont columnFont;
    bool hasColumnFont = false;
};

class ImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int SplitterThickness = 3;

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    void SetLabelFont(const QFont& font);
    void SetLevelFont(const QFont& font);
    void SetRecords(const SheetRecord* record, const SheetRecord* overlay);
    void SetSide(int side, int cells);
    void SetRange(int low, int high);
    void ShowTMValue(bool show);
    void ShowGrayscale(bool show);
    void ScrollHorizontally(int position);
    void ScrollVertically(int position);
    // Scrolls the first marked row of the overlay into view, when it is not in view.
    void ShowFirstMark();

    ImageViewSheet* Sheet() const { return sheet; }
    ImageViewRuler* Ruler() const { return ruler; }
    Splitter* Bar() const { return splitter; }
    int RulerHeight() const { return rulerHeight; }
    // The splitter's accepted drag: the ruler grows or shrinks by the distance.
    void MoveSplitterBy(int distance);

signals:
    void DoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutChildren();
    void PassColumns(int firstColumnCentre, int pitch);
    void UpdateSplitterLimits();

    ImageViewRuler* ruler;
    Splitter* splitter;
    ImageViewSheet* sheet;
    int rulerHeight = 0;
};
