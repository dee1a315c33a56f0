#include "winkit/ui/WindowFit.h"

#include "winkit/ui/TabStopList.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QIntValidator>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QListWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>

int CaptionWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // title bars commonly draw the caption bold: the wider of the two
    const int text = QFontMetrics(font).horizontalAdvance(window.windowTitle());
    // The icon on the left and the minimise, maximise and close buttons on the right, each about
    // a title bar high, and a margin either side.
    const int bar = std::max(24, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    return text + 5 * bar;
}

QFont FollowingProgramFont(QFont font) {
    const QFont program = QApplication::font();
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const qreal programSize = program.pointSizeF() > 0 ? program.pointSizeF() : program.pixelSize();
    const qreal systemSize = system.pointSizeF() > 0 ? system.pointSizeF() : system.pixelSize();
    if (programSize <= 0 || systemSize <= 0 || std::abs(programSize - systemSize) < 0.01) return font;
    const qreal scale = programSize / systemSize;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
    return font;
}

QFont ViewFixedFont() { return FollowingProgramFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

QSize PlainTextViewSize(const QPlainTextEdit& view, const QString& text) {
    const QFontMetricsF fm(view.font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
    const int margins = 2 * static_cast<int>(std::ceil(view.document()->documentMargin())) + 2 * view.frameWidth();
    // The cursor's pixel after the last character; each line laid out at a whole pixel height.
    return {static_cast<int>(std::ceil(widest + fm.averageCharWidth())) + margins,
            static_cast<int>(lines.size()) * static_cast<int>(std::ceil(fm.lineSpacing())) + margins +
                static_cast<int>(std::ceil(fm.descent()))};
}

void FitCaption(QWidget& window) { window.setMinimumWidth(std::max(window.minimumWidth(), CaptionWidth(window))); }

int FieldWidthFor(const QLineEdit& field, const QString& text, int minChars) {
    const QFontMetrics fm(field.font());
    const int content = std::max(fm.horizontalAdvance(text) + fm.averageCharWidth(), minChars * fm.averageCharWidth());
    // What the frame and the text margins add around the text, as the field's own size hint
    // counts them.
    QStyleOptionFrame option;
    option.initFrom(&field);
    const QMargins m = field.textMargins();
    const QSize size = field.style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                       QSize(content + m.left() + m.right() + 4, fm.height()), &field);
    // Never wider than most of the screen: a very long path scrolls in its field.
    const QScreen* screen = field.screen();
    const int most = screen ? screen->availableGeometry().width() * 3 / 4 : size.width();
    return std::min(size.width(), most);
}

int FieldWidth(const QLineEdit& field) {
    QString widest = field.text();
    const QFontMetrics fm(field.font());
    auto take = [&](const QString& value) {
        if (fm.horizontalAdvance(value) > fm.horizontalAdvance(widest)) widest = value;
    };
    if (auto* validator = qobject_cast<const QIntValidator*>(field.validator())) {
        take(QString::number(validator->top()));
        take(QString::number(validator->bottom()));
    } else if (!field.isReadOnly() && field.maxLength() <= 64) {
        take(QString(field.maxLength(), QLatin1Char('0')));
    }
    return FieldWidthFor(field, widest, 0);
}

int ListLineHeight(const QAbstractItemView& list) {
    const QAbstractItemModel* model = list.model();
    if (model && model->rowCount(list.rootIndex()) > 0) return std::max(list.sizeHintForRow(0), 1);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = QFontMetrics(list.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    const int item = list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).height();
    return std::max(item, option.fontMetrics.height());
}

int ListHeightFor(const QAbstractItemView& list, int lines) {
    int height = lines * ListLineHeight(list) + 2 * list.frameWidth();
    if (auto* tree = qobject_cast<const QTreeView*>(&list); tree && !tree->isHeaderHidden())
        height += tree->header()->sizeHint().height();
    // Lines that may scroll sideways (on a narrow screen) keep their height over the scroll bar.
    if (list.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += list.horizontalScrollBar()->sizeHint().height();
    return height;
}

namespace {

// Lists of lines (not icon views) at least LeastListLines tall.
void FitListLines(QWidget& window) {
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        if (view->window() != &window) continue;
        auto* list = qobject_cast<QListView*>(view);
        if (!(list && list->viewMode() == QListView::ListMode) && !qobject_cast<QTreeView*>(view)) continue;
        const int need = ListHeightFor(*view, LeastListLines);
        // A list its owner holds lower keeps that height (the check then names it).
        if (view->maximumHeight() < need) continue;
        if (view->minimumHeight() < need && view->minimumSizeHint().height() < need) view->setMinimumHeight(need);
    }
}

// A wrapped text breaks into more lines as its window narrows: it keeps the height it needs at
// the window's least width.
void FitWrappedTexts(QWidget& window) {
    QLayout* layout = window.layout();
    if (!layout || window.minimumSize() == window.maximumSize()) return;
    layout->activate();
    if (!layout->hasHeightForWidth()) return;
    QList<QLabel*> wrapped;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->wordWrap() && label->window() == &window && label->isVisibleTo(&window)) wrapped << label;
    if (wrapped.isEmpty()) return;
    const int least = window.minimumWidth();
    layout->setGeometry(QRect(0, 0, least, layout->totalMinimumHeightForWidth(least)));
    for (QLabel* label : wrapped) {
        const int need = label->heightForWidth(label->width());
        if (label->minimumHeight() < need) label->setMinimumHeight(need);
    }
    layout->setGeometry(window.rect());
    layout->activate();
}

}  // namespace

void FitWindow(QWidget& window) {
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        // The fields of spin boxes and drop-down lists are sized by their owners.
        QWidget* owner = field->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner) || field->window() != &window)
            continue;
        const int need = FieldWidth(*field);
        if (field->minimumWidth() < need && field->minimumSizeHint().width() < need) field->setMinimumWidth(need);
    }
    // A list of lines as wide as its widest line (up to most of the screen): lines scroll only
    // when they cannot be shown otherwise.
    for (QListWidget* list : window.findChildren<QListWidget*>()) {
        if (list->window() != &window || list->count() == 0 || qobject_cast<TabStopList*>(list)) continue;
        const QFontMetrics fm(list->font());
        int widest = 0;
        for (int row = 0; row < list->count(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(list->item(row)->text()));
        const int margins =
            2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * fm.averageCharWidth();
        const QScreen* screen = list->screen();
        const int most = screen ? screen->availableGeometry().width() * 3 / 4 : widest + margins;
        const int need = std::min(widest + margins, most);
        if (list->minimumWidth() < need) list->setMinimumWidth(need);
    }
    FitListLines(window);
    QLayout* layout = window.layout();
    if (layout) layout->activate();
    const int caption = CaptionWidth(window);
    if (window.minimumWidth() < caption) {
        // A vertical box keeps managing the window's minimum size with the caption as a strut;
        // any other window gets the caption as its minimum where it is the wider.
        auto* box = qobject_cast<QBoxLayout*>(layout);
        if (box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
            const QMargins m = box->contentsMargins();
            box->addStrut(caption - m.left() - m.right());
            box->activate();
        } else if (window.minimumSizeHint().width() < caption) {
            window.setMinimumWidth(caption);
        }
    }
    const int need = std::max({window.minimumWidth(), window.minimumSizeHint().width(), caption});
    if (window.width() < need) {
        const QPoint centre = window.geometry().center();
        window.resize(need, window.height());
        if (window.testAttribute(Qt::WA_Moved)) window.move(centre.x() - need / 2, window.y());
    }
    FitWrappedTexts(window);
}

void FitHeightToContent(QWidget& window) {
    if (QLayout* layout = window.layout()) layout->activate();
    const int height = std::max(window.minimumSizeHint().height(), window.sizeHint().height());
    if (window.height() > height) window.resize(window.width(), height);
}

namespace {

class WindowFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) FitWindow(*w);
        }
        return false;
    }
};

}  // namespace

void InstallWindowFit() {
    auto* app = QCoreApplication::instance();
    const QString name = QStringLiteral("corvanWindowFitter");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* fitter = new WindowFitter(app);
    fitter->setObjectName(name);
    app->installEventFilter(fitter);
}
