#include "winkit/ui/WindowFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

int CaptionWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // title bars commonly draw the caption bold: the wider of the two
    const int text = QFontMetrics(font).horizontalAdvance(window.windowTitle());
    // The icon on the left and the minimise, maximise and close buttons on the right, each about
    // a title bar high, and a margin either side.
    const int bar = std::max(24, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    return text + 5 * bar;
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
