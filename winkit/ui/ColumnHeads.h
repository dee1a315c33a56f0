#pragma once
// ColumnHeads: the titles over a text of fixed-pitch columns ("80 40 08" in a field, "%02X ..."
// lines in a list). Each title stands centred over its column, measured in the characters of the
// values' own font, so the titles keep to their values at any font of either.

#include <QFont>
#include <QList>
#include <QStringList>
#include <QString>
#include <QWidget>

class QLabel;

class ColumnHeads : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int start = 0;  // the column's first character in a line of the values
        int width = 2;  // its characters
    };
    // `values` shows the lines; the titles go into this widget, which stands above it.
    ColumnHeads(const QList<Column>& columns, QWidget* values, QWidget* parent);

    // The values' font made large enough that a column and the blank after it (`pitch`
    // characters) hold the widest of the titles in the titles' font, with a gap: a larger font
    // of the program makes the titles wider, and the values grow with them.
    static QFont FontForTitles(QFont values, const QStringList& titles, const QFont& titleFont, int pitch);

    const QList<Column>& Columns() const { return columns_; }
    QWidget* Values() const { return values_; }
    QLabel* Title(int column) const { return titles_.at(column); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Where a line of the values starts, in this widget's coordinates.
    int TextLeft() const;
    void Place();

    QList<Column> columns_;
    QWidget* values_;
    QList<QLabel*> titles_;
};
