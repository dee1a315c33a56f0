/*
 * Shows one line of text in a frameless window and slides it down into place. Setting the text or
 * font sizes the window, showing it picks between a slide and an immediate full view, and the
 * first paint starts the timer that moves the drawing offset up to 0. Hiding a fully shown tip
 * starts a second, single-shot timer, and a show while that one still runs skips the slide.
 */
#include "winkit/ui/PopUpTip.h"

#include "winkit/ui/Drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

PopUpTip::PopUpTip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ClassPopUpTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    slideTimer_.setInterval(5);
    connect(&slideTimer_, &QTimer::timeout, this, &PopUpTip::SlideStep);
    reshowWindow_.setSingleShot(true);
    reshowWindow_.setInterval(2000);
    setFont(QToolTip::font());
    resize(8, QFontMetrics(font()).height() + 4);
}

PopUpTip::~PopUpTip() = default;

void PopUpTip::Create(QWidget* parent, unsigned style) {
    style_ = style;
    hide();
    // Setting a parent replaces the window flags, so they are passed again to keep this a separate
    // tip window.
    setParent(parent, Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void PopUpTip::SetPosition(int x, int y) {
    move(x, y);
    Show(true);
}

void PopUpTip::SetFont(const QFont& f) {
    setFont(f);
    SetText(text_);
}

void PopUpTip::SetText(const QString& text) {
    text_ = QString::fromStdString(CutText(text.toStdString(), kTipBufferSize - 1));
    const QFontMetrics fm(font());
    // Matches the text origin (3, 2) used in painting: 3 pixels left and 4 right, 2 above and 2
    // below.
    resize(fm.horizontalAdvance(text_) + 7, fm.height() + 4);
    update();
}

void PopUpTip::Show(bool show) { setVisible(show); }

void PopUpTip::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shown again soon after a full show: no slide.
    const bool recent = reshowWindow_.isActive();
    reshowWindow_.stop();
    if ((style_ & PopUpTipStyle::NoSlide) || recent) {
        offset_ = 0;
        fullyShown_ = true;
        return;
    }
    fullyShown_ = false;
    offset_ = -(height() - 1);  // almost entirely above its window
    slidePending_ = true;
}

void PopUpTip::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    slideTimer_.stop();
    slidePending_ = false;
    // A tip hidden in mid-slide does not open the window, so its next show slides again.
    if (fullyShown_) reshowWindow_.start();
    fullyShown_ = false;
}

void PopUpTip::SlideStep() {
    // A height of 45 gives steps of 2, from -44 to 0 in 22 ticks; below 40 the step stays at 1, as
    // 0 would never finish.
    offset_ += std::max(height() / 20, 1);
    if (offset_ >= 0) {
        offset_ = 0;
        slideTimer_.stop();
        fullyShown_ = true;
    }
    update();
}

void PopUpTip::paintEvent(QPaintEvent*) {
    if (slidePending_) {  // the slide starts with the first paint
        slidePending_ = false;
        slideTimer_.start();
    }
    QPainter p(this);
    p.translate(0, offset_);
    const QRect r(0, 0, width(), height());
    p.fillRect(r, palette().color(QPalette::ToolTipBase));
    ColorRect(p, Color3DDarkShadow(), r, false);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ToolTipText));
    TextOut(p, 3, 2, text_);
}
