#pragma once
// PopUpTip: a small tip window that shows a line of text at a screen point without taking the
// focus. It slides in from above when shown, unless it was fully shown less than 2 seconds before.

#include "winkit/ui/TextFormat.h"

#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace PopUpTipStyle {
inline constexpr unsigned NoSlide = 0x01;
}  // namespace PopUpTipStyle

class PopUpTip : public QWidget {
    Q_OBJECT
public:
    PopUpTip();
    ~PopUpTip() override;

    // Makes the hidden tip window for a parent.
    void Create(QWidget* parent, unsigned style = 0);
    // Moves the tip to the screen point and shows it without activating it.
    void SetPosition(int x, int y);
    void SetFont(const QFont& font);
    void SetText(const QString& text);  // cut to 255 characters; resizes the tip to fit
    template <typename... A>
    void FormatText(const char* format, const A&... args) {
        SetText(QString::fromStdString(::FormatText(kTipBufferSize, format ? format : "", args...)));
    }
    void Show(bool show);

    QString Text() const { return text_; }
    bool Sliding() const { return slideTimer_.isActive(); }
    int SlideOffset() const { return offset_; }  // negative while sliding in
    // How long after a full show a re-show skips the slide (2000 ms; shorter in tests).
    void SetReshowWindow(int milliseconds) { reshowWindow_.setInterval(milliseconds); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void SlideStep();

    unsigned style_ = 0;
    QString text_;
    int offset_ = 0;
    bool slidePending_ = false;
    bool fullyShown_ = false;
    QTimer slideTimer_;
    QTimer reshowWindow_;
};
