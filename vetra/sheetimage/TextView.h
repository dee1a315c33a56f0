// A small window that shows a text in the fixed-pitch system font, character by character,
// wrapping at the right edge; line ends are painted like any other character.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

// Top-left corners of the characters of a text of length n in a window width wide.
std::vector<QPoint> TextViewPositions(int length, int width, int charWidth, int lineHeight);

class TextView : public QWidget {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    void SetText(const QString& text);  // the view keeps its own copy
    const QString& Text() const { return text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
};
