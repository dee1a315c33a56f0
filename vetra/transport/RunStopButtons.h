// The foot of a test dialog that runs until stopped: "&Run" (the default button; "&Stop" while a
// run goes on) and "&Close" (greyed while a run goes on), at the right of their row.
#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

class RunStopButtons {
public:
    explicit RunStopButtons(QWidget* dialog);
    // The row to add to the dialog's layout; a button of the dialog's own may go before the stretch.
    QHBoxLayout* Row() const { return row; }
    void ShowRunning(bool running);

    QPushButton* const run;
    QPushButton* const close;

private:
    QHBoxLayout* const row;
};
