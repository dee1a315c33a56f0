/*
 * Tells the user that the thread is busy, with an override cursor and, in WaitDialog, a small
 * frameless window holding an hourglass and a text. WaitDialog declares its WaitCursor before its
 * QDialog, so the cursor changes before the window is built and comes back after the window is
 * gone. The constructor lays out, places and paints the window in one go, since the caller may not
 * return to an event loop before the work is done.
 */
#include "winkit/ui/WaitDialog.h"

#include "winkit/ui/DialogText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Qt stacks override cursors, so the end of a nested wait uncovers the outer wait's cursor.
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

namespace {

// The "WAIT" icon: an hourglass.
QPixmap HourglassIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(7, 3, 25, 3);
    p.drawLine(7, 29, 25, 29);
    p.setBrush(QColor(255, 255, 192));
    p.drawPolygon(
        QPolygon({QPoint(9, 4), QPoint(23, 4), QPoint(16, 16), QPoint(23, 28), QPoint(9, 28), QPoint(16, 16)}));
    p.setBrush(QColor(192, 160, 64));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(11, 27), QPoint(21, 27), QPoint(16, 21)}));
    return pm;
}

}  // namespace

WaitDialog::WaitDialog(QWidget* parent, const QString& text)
    : dialog_(std::make_unique<QDialog>(parent, Qt::Dialog | Qt::FramelessWindowHint)) {
    QDialog& d = *dialog_;
    d.setObjectName(QStringLiteral("WAIT"));
    d.setModal(false);
    d.setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QHBoxLayout(&d);
    auto* icon = new QLabel(&d);
    icon->setObjectName(QStringLiteral("WAIT"));
    icon->setPixmap(HourglassIcon());
    auto* label = new QLabel(text, &d);
    label->setWordWrap(true);
    SetDlgItemId(label, 1000);
    label->setMinimumSize(210, 58);  // 140 x 36 dialog units
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    d.setStyleSheet(QStringLiteral("QDialog { border: 1px solid palette(dark); }"));
    d.adjustSize();
    if (parent) {
        const QRect host(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        // Needs the size adjustSize just set: a 240 x 80 window over a host centred at (400, 300)
        // goes to (280, 260).
        d.move(host.center() - QPoint(d.width() / 2, d.height() / 2));
    }
    d.show();
    // Painted now: the caller is about to keep the thread busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitDialog::~WaitDialog() = default;
