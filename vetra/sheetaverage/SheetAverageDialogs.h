// The windows of calibration sheet average as thin views over SheetAverageRun.
#pragma once

#include <QDialog>

#include "vetra/sheetaverage/SheetAverageRun.h"

class ProcedureContext;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class NumberField;

// "Calibration Sheet Average Setup": head type 4200, delta 4201, sheets 4202, TMs 4205 and
// "&Validate Scanned Samples" 4207 (checked and enabled only while the TM field reads 27).
class SheetAverageSetupDialog : public QDialog {
    Q_OBJECT
public:
    SheetAverageSetupDialog(QWidget* owner, const SheetAverageSettings& settings);
    const SheetAverageSettings& Settings() const { return settings; }

    void accept() override;  // checks the three numbers in order first

private:
    void TMsChanged();

    SheetAverageSettings settings;
    QComboBox* headType;
    NumberField* delta;
    NumberField* sheets;
    NumberField* tms;
    QCheckBox* validate;
};

// "Calibration Sheet Average": a Reference and a Sample group with "Scan...", "Load...",
// "Save..." and "View...", "< C&ompare >" (4308) and "&Close" (2).
class SheetAverageDialog : public QDialog {
    Q_OBJECT
public:
    // Owned by the context's parent.
    SheetAverageDialog(ProcedureContext& context, SheetAverageRun& run);

private:
    void Scan(SheetGroup group);
    void Load(SheetGroup group);
    void Save(SheetGroup group);
    void View(SheetGroup group);
    void Offer(SheetGroup group);
    void UpdateCompare();

    ProcedureContext& context;
    SheetAverageRun& run;
    bool scanning = false;
};

// "Load Sheet" / "Save Sheet": the shared sheet file path in 4500 with "&Browse..." (4501).
// OK tries the load or save and stays open after a failure.
class SheetFileDialog : public QDialog {
    Q_OBJECT
public:
    // act: loads or saves the path, returns the message of a failure ("" when done).
    SheetFileDialog(QWidget* owner, bool load, std::string& path, std::function<std::string(const std::string&)> act);
    void accept() override;

private:
    void Browse();

    bool load;
    std::string& path;
    std::function<std::string(const std::string&)> act;
    QLineEdit* edit;
};

// "Calibration Sheet Average Errors": list 4400, "&Save..." (4401), "&View..." (4402), "&Close" (2).
class SheetAverageErrorsDialog : public QDialog {
    Q_OBJECT
public:
    SheetAverageErrorsDialog(ProcedureContext& context, SheetAverageRun& run);
};

// The messages through the operator-interaction service, the errors dialog as above; all
// owned by the context's parent.
class QtSheetAverageViews : public SheetAverageViews {
public:
    explicit QtSheetAverageViews(ProcedureContext& context) : context(context) {}
    bool AskPlacement(uint32_t sheets, int side) override;
    ValidationChoice AskValidationFailed() override;
    void ShowNoErrors() override;
    void ShowErrors(SheetAverageRun& run) override;
    ProcedureContext& context;
};

// Runs the load or save dialog for a record; true when done.
bool LoadOrSaveSheet(QWidget* owner, bool load, SheetAverageKeep& keep,
                     std::function<std::string(const std::string&)> act);
