// The bar between the ruler and the sheet: reports the distance of an accepted drag.
#pragma once

#include <QWidget>

class ViewSplitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 3;
    explicit ViewSplitter(QWidget* parent = nullptr);
    void SetLimits(int minimum, int maximum);

signals:
    void DragAccepted(int distance);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int minimum = 0, maximum = 0;
    bool dragging = false;
    int pressY = 0, offset = 0;
};
