/*
 * Creates both buttons as children of the dialog, which therefore deletes them, and a row that
 * gets its parent when the dialog adds it to its layout.
 */
#include "vetra/transport/RunStopButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

RunStopButtons::RunStopButtons(QWidget* dialog)
    : run(new QPushButton("&Run", dialog)), close(new QPushButton("&Close", dialog)), row(new QHBoxLayout) {
    run->setObjectName("1");
    run->setDefault(true);
    close->setObjectName("2");
    row->addStretch();
    row->addWidget(run);
    row->addWidget(close);
}

void RunStopButtons::ShowRunning(bool running) {
    run->setText(running ? "&Stop" : "&Run");
    close->setEnabled(!running);
}
