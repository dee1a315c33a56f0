/*
 * Keeps a frameless dialog and the busy cursor up from construction to destruction. The
 * constructor pushes an override cursor and the destructor pops it, so nested notices stay
 * balanced.
 */
#include "WaitNotice.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

struct WaitNotice::Shown {
    QDialog dialog;
};

WaitNotice::WaitNotice(QWidget* owner, const char* text) : shown(std::make_unique<Shown>()) {
    QDialog& d = shown->dialog;
    d.setParent(owner, Qt::Dialog | Qt::FramelessWindowHint);
    d.setObjectName("WAIT");
    auto* layout = new QHBoxLayout(&d);
    auto* icon = new QLabel(&d);
    icon->setPixmap(d.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* label = new QLabel(QString::fromUtf8(text), &d);
    label->setObjectName("1000");
    label->setMinimumWidth(210);
    layout->addWidget(icon);
    layout->addWidget(label);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d.show();
    // Lets the notice appear now, before control returns to the event loop; clicks and keys stay
    // queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitNotice::~WaitNotice() {
    shown->dialog.hide();
    QApplication::restoreOverrideCursor();
}
