// "Print Test Setup" and "Select Stacker Test Setup": thin views over the settings of the two
// runs in TransportRuns.h, and their menu entry points.
#pragma once

#include <QDialog>

#include "vetra/transport/TransportRuns.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class NumberField;
struct ProcedureContext;

inline const char* const PrintTestCaption = "Print Test";

class PrintTestSetupDialog : public QDialog {
    Q_OBJECT
public:
    PrintTestSetupDialog(QWidget* owner, const PrintTestSettings& settings);
    const PrintTestSettings& Settings() const { return settings; }

private:
    void Scan();

    PrintTestSettings settings;
    QLineEdit* text;
    QCheckBox* usePosition;
    NumberField* position;
    QCheckBox* invert;
    NumberField* sheets;
};

struct StackerAvailability {
    bool select = false;
    bool secondary = false;
    bool printer = false;
};

class SelectStackerSetupDialog : public QDialog {
    Q_OBJECT
public:
    SelectStackerSetupDialog(QWidget* owner, const SelectStackerSettings& settings, StackerAvailability available);
    const SelectStackerSettings& Settings() const { return settings; }

private:
    void Changed();
    void Scan();

    SelectStackerSettings settings;
    QCheckBox* stacker[3];
    QCheckBox* print;
    NumberField* sheets;
    QPushButton* scan;
};
