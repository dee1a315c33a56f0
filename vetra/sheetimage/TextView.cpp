/*
 * Lays a text out on a grid of equal character cells and paints it. TextViewPositions works out
 * the cell corners from plain numbers, without a widget; paintEvent asks it afresh on each
 * repaint, so the wrapping follows the current width and font. SetText stores the text and
 * requests that repaint.
 */
#include "vetra/sheetimage/TextView.h"

#include "winkit/ui/WindowFit.h"
#include "winkit/ui/AccessibleView.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

std::vector<QPoint> TextViewPositions(int length, int width, int charWidth, int lineHeight) {
    std::vector<QPoint> positions;
    // A negative length would turn into a huge size_t; it reserves nothing and gives an empty
    // list.
    positions.reserve(static_cast<size_t>(length > 0 ? length : 0));
    int x = 0, y = 0;
    for (int i = 0; i < length; ++i) {
        // Wrap when this character would pass the right edge less one character width; a line
        // always takes at least one character, so a narrow window cannot loop.
        if (x > 0 && x + charWidth > width - charWidth) {
            x = 0;
            y += lineHeight;
        }
        positions.emplace_back(x, y);
        x += charWidth;
    }
    return positions;
}

TextView::TextView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClassTextView"));
    ExposeView(
        this, QStringLiteral("Text"), [this] { return text; }, QAccessible::StaticText);
    setFont(ViewFixedFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void TextView::SetText(const QString& newText) {
    text = newText;
    update();
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int cw = fm.averageCharWidth();
    const std::vector<QPoint> at = TextViewPositions(static_cast<int>(text.size()), width(), cw, fm.height());
    p.setPen(palette().color(QPalette::WindowText));
    // The corner list has one entry per QChar, so one index serves both; drawText wants the
    // baseline, hence the added ascent.
    for (size_t i = 0; i < at.size(); ++i)
        p.drawText(at[i].x(), at[i].y() + fm.ascent(), QString(text[static_cast<qsizetype>(i)]));
}
