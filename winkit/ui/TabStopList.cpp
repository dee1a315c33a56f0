#include "winkit/ui/TabStopList.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Draws the line's background as the style does, then its text with the list's tab stops.
class TabStopDelegate : public QStyledItemDelegate {
public:
    explicit TabStopDelegate(const TabStopList* list)
        : QStyledItemDelegate(const_cast<TabStopList*>(list)), list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text cleared, the style draws the background and selection but no text;
        // otherwise the text would appear twice.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextOption to;
        QList<QTextOption::Tab> tabs;
        for (qreal s : list->TabStops()) tabs.append(QTextOption::Tab(s, QTextOption::LeftTab));
        to.setTabs(tabs);
        to.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.highlightedText().color()
                                                           : opt.palette.text().color());
        painter->drawText(QRectF(opt.rect).adjusted(TabStopList::TextMargin, 0, 0, 0), text, to);
        painter->restore();
    }

    // As wide as the line is drawn at the stops, so the list does not scroll sideways for the
    // width its tabs would take at the style's own tab width.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(static_cast<int>(std::ceil(list->LineWidth(index.data(Qt::DisplayRole).toString()))) +
                      2 * TabStopList::TextMargin);
        return size;
    }

private:
    const TabStopList* list;
};

}  // namespace

qreal DialogUnitsX(const QWidget* widget, int units) {
    // With an average character width of 8 pixels, 10 units give 8 * 10 / 4 = 20 pixels.
    return QFontMetricsF(widget->font()).averageCharWidth() * units / 4.0;
}

TabStopList::TabStopList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TabStopDelegate(this));
    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FitLines(first, last); });
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { FitLines(from.row(), to.row()); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { FitAllLines(); });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { FitAllLines(); });
}

// The list's lines are removed after this part of it is gone.
TabStopList::~TabStopList() { disconnect(model(), nullptr, this, nullptr); }

qreal TabStopList::LineWidth(const QString& text) const {
    const QFontMetricsF fm(font());
    const QStringList columns = text.split(QLatin1Char('\t'));
    qreal start = 0, end = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        end = start + fm.horizontalAdvance(columns[c]);
        // A column past its stop pushes the next one to the following stop, as drawn.
        qsizetype s = c;
        while (s < stops_.size() && stops_[s] < end) ++s;
        start = s < stops_.size() ? stops_[s] : end + fm.horizontalAdvance(QLatin1Char(' '));
    }
    return end;
}

void TabStopList::FitLines(int first, int last) {
    for (int row = std::max(first, 0); row <= last && row < count(); ++row)
        widest_ = std::max(widest_, LineWidth(item(row)->text()));
    if (minimumWidth() != fitted_) ownerMinimum_ = minimumWidth();  // the owner set one since
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    // A line is as wide as its delegate makes it: the text and a margin either side.
    int need = static_cast<int>(std::ceil(widest_)) + 2 * TextMargin + 2 * frameWidth() + scrollBar;
    if (const QScreen* s = screen()) need = std::min(need, s->availableGeometry().width() * 9 / 10);
    fitted_ = std::max(ownerMinimum_, need);
    setMinimumWidth(fitted_);
}

// An owner may size the list after filling it: the fit is taken again before the window's
// layout first settles.
bool TabStopList::event(QEvent* e) {
    if (e->type() == QEvent::Polish) FitLines(0, -1);
    return QListWidget::event(e);
}

void TabStopList::FitAllLines() {
    widest_ = 0;
    FitLines(0, count() - 1);
}

void TabStopList::SetTabStops(std::initializer_list<int> dialogUnits) { SetTabStops(QList<int>(dialogUnits)); }

void TabStopList::SetTabStops(const QList<int>& dialogUnits) {
    stops_.clear();
    // Fixed in pixels with the font of this moment; after a font change the stops need setting
    // again.
    for (int units : dialogUnits) stops_.append(DialogUnitsX(this, units));
    viewport()->update();
}

QWidget* TabStopList::MakeColumnTitles(const QStringList& titles, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The list's frame and the line's margin lie between the list's edge and its text.
    const int inset = frameWidth() + TextMargin;
    qreal x = inset;
    int right = 0;
    for (int i = 0; i < titles.size(); ++i) {
        auto* label = new QLabel(titles[i], row);
        label->move(static_cast<int>(x), 0);
        label->adjustSize();
        right = std::max(right, label->x() + label->width());
        if (i < stops_.size()) {
            // At least a space between this title's text and the next column.
            const qreal least = x - inset + QFontMetricsF(label->font()).horizontalAdvance(titles[i]) +
                                QFontMetricsF(label->font()).averageCharWidth();
            if (stops_[i] < least) {
                const qreal shift = least - stops_[i];
                for (qsizetype s = i; s < stops_.size(); ++s) stops_[s] += shift;
                viewport()->update();
            }
            x = stops_[i] + inset;
        }
    }
    row->setMinimumHeight(QFontMetrics(font()).height() + 2);
    row->setMinimumWidth(right);
    return row;
}
