// "Display Test": message lines shown on the scanner's display panel, stepped through with the
// panel's left button; the right button, "&Stop", Escape and the close box end a run.
#pragma once

#include <QDialog>

#include <memory>

#include "vetra/transport/TransportRules.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowTick;
class RunStopButtons;
class SheetSource;

inline const char* const DisplayTestCaption = "Display Test";

class DisplayTestDialog : public QDialog {
    Q_OBJECT
public:
    DisplayTestDialog(QWidget* owner, SheetSource& scanner);
    ~DisplayTestDialog() override;

    bool Running() const { return running; }
    int CurrentLine() const { return current; }
    QPushButton* RunButton() const { return run; }

protected:
    void reject() override;

private:
    void RunPressed();
    void Start();
    void Stop();
    void Tick();
    void UpdateRunEnabled();
    void ShowLine(int line);
    DisplayLines Lines() const;

    SheetSource& scanner;
    QLabel* labels[DisplayLineCount];
    QLineEdit* edits[DisplayLineCount];
    QGroupBox* buttonGroup;
    QLabel* buttonText;
    std::unique_ptr<RunStopButtons> buttons;
    QPushButton* run;
    QPushButton* close;
    WindowTick* timer;
    bool running = false;
    int current = 0;
};
