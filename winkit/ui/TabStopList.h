#pragma once
// TabStopList: a list whose lines hold tab-separated columns, drawn at fixed tab stops given in
// dialog units, with an optional row of column titles placed over the columns.

#include <QList>
#include <QListWidget>
#include <QStringList>

#include <initializer_list>

// Horizontal dialog units of a widget's font in pixels (a quarter of the average character width).
qreal DialogUnitsX(const QWidget* widget, int units);

class TabStopList : public QListWidget {
    Q_OBJECT
public:
    explicit TabStopList(QWidget* parent = nullptr);
    ~TabStopList() override;

    // Tab stops in dialog units of the list's font, ascending; none draws tabs as Qt does.
    void SetTabStops(std::initializer_list<int> dialogUnits);
    void SetTabStops(const QList<int>& dialogUnits);
    // The stops in pixels from the left edge of a line's text.
    const QList<qreal>& TabStops() const { return stops_; }

    // A row of labels, the first over the start of the lines and each further one over the next
    // tab stop, for a layout above the list. A title wider than its column moves the next stop
    // (and those after it) on, so titles never run together and the lines stay under them.
    QWidget* MakeColumnTitles(const QStringList& titles, QWidget* parent);

    // Where a line's text starts inside the line's rectangle.
    static constexpr int TextMargin = 2;

    // The width a line's text takes when drawn at the stops, from its start.
    qreal LineWidth(const QString& text) const;

protected:
    bool event(QEvent* e) override;

private:
    // The list widens to its widest line (up to the screen), whenever lines are added or
    // changed: an owner sizes it before its lines are known.
    void FitLines(int first, int last);
    void FitAllLines();

    QList<qreal> stops_;
    qreal widest_ = 0;
    int ownerMinimum_ = 0;  // the owner's minimum width, before the list widened itself
    int fitted_ = -1;       // the minimum width the list last gave itself
};
