#include "winkit/ui/DialogControls.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QPushButton* DialogButton(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

QLabel* ValueField(QWidget* parent, int id, int chars) {
    auto* value = new QLabel(parent);
    value->setObjectName(QString::number(id));
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setMinimumWidth(QFontMetrics(parent->font()).averageCharWidth() * chars);
    return value;
}

QHBoxLayout* ScanCancelRow(QDialog* dialog, QPushButton*& scan) {
    // The row is created without a parent, so the caller must put it into a layout or onto a
    // widget, which then owns it.
    auto* row = new QHBoxLayout;
    scan = DialogButton(dialog, "&Scan", 1);
    scan->setDefault(true);
    auto* cancel = DialogButton(dialog, "Cancel", 2);
    row->addStretch(1);
    row->addWidget(scan);
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}
