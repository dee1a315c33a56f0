#include "winkit/ui/TabStopList.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextOption>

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

private:
    const TabStopList* list;
};

}  // namespace

qreal DialogUnitsX(const QWidget* widget, int units) {
    return QFontMetricsF(widget->font()).averageCharWidth() * units / 4.0;
}

TabStopList::TabStopList(QWidget* parent) : QListWidget(parent) { setItemDelegate(new TabStopDelegate(this)); }

void TabStopList::SetTabStops(std::initializer_list<int> dialogUnits) { SetTabStops(QList<int>(dialogUnits)); }

void TabStopList::SetTabStops(const QList<int>& dialogUnits) {
    stops_.clear();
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
