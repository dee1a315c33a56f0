// The dialogs of read verification as thin Qt views over ReadVerificationRun. Each runs through
// the toolkit's operator-interaction service, so tests drive them by their object names
// ("READVERIFICATIONSETUP", ...) and find their controls by their numbers ("3000", ...).
#pragma once

#include <QDialog>
#include <QString>

#include <map>

#include "vetra/verification/ReadVerificationRun.h"
#include "vetra/sheetimage/SheetViewState.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class WindowTick;
class ProcedureContext;

inline const char* const ReadVerificationCaption = "Read Verification";

// "Read Verification Setup": edits a copy of the settings; accepted only after validation.
class ReadVerificationSetupDialog : public QDialog {
    Q_OBJECT
public:
    ReadVerificationSetupDialog(QWidget* owner, const ReadVerificationSettings& settings);
    const ReadVerificationSettings& Settings() const { return settings; }

private:
    void TemplatePathChanged();
    void BrowseTemplate();
    void ReportToFileToggled();
    void BrowseReport();
    void Scan();

    ReadVerificationSettings settings;
    QLineEdit* templatePath;
    QComboBox* highestLow;
    QComboBox* lowestHigh;
    QCheckBox* stopOnErrors;
    QCheckBox* resume;
    QCheckBox* reportToFile;
    QLineEdit* reportPath;
    QPushButton* browseReport;
};

// "Read Verification Progress": one sheet per timer tick; "&Image..." and "&Stop" only raise
// requests that the run handles after the current sheet.
class ReadVerificationProgressDialog : public QDialog {
    Q_OBJECT
public:
    ReadVerificationProgressDialog(QWidget* owner, ReadVerificationRun& run);
    void Refresh(const ReadVerificationRun& run);

protected:
    void reject() override;  // closing the window is a stop request

private:
    void OnTick();

    ReadVerificationRun& run;
    WindowTick* timer;
    std::map<int, QLabel*> fields;
};

// The procedure's sheet image view, kept for the program's run: range high and the check
// boxes stay as the operator left them.
struct VerificationImageView {
    SheetViewState state;
    SheetRecord shown{};  // the copy of the record the view shows
};

// "Read Verification Errors": the listed cell errors; "&Image" shows them over the sheet.
class ReadVerificationErrorsDialog : public QDialog {
    Q_OBJECT
public:
    ReadVerificationErrorsDialog(ProcedureContext& context, QWidget* owner, const ReadVerificationRun& run,
                                 bool twoSided, VerificationImageView& view);

private:
    ProcedureContext& context;
    const ReadVerificationRun& run;
    bool twoSided;
    VerificationImageView& view;
};

// "Read Verification Form Identification": Yes, No or Image.
class ReadVerificationIdentifyDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { Yes = 6, No = 7, Image = 3400 };
    explicit ReadVerificationIdentifyDialog(QWidget* owner);
};

// Shows a sheet in the sheet image view with the procedure's kept view state.
void ShowVerificationSheetImage(ProcedureContext& context, QWidget* owner, VerificationImageView& view,
                                const SheetRecord& record, const SheetRecord* overlay, const QString& titleSuffix,
                                int rangeLow, bool twoSided);

// The procedure's dialogs for ReadVerificationRun.
class QtVerificationOperator : public VerificationOperator {
public:
    // The dialogs are owned by the context's parent.
    QtVerificationOperator(ProcedureContext& context, bool twoSided, VerificationImageView& view);
    bool Setup(ReadVerificationSettings& settings) override;
    void ShowError(const std::string& text) override;
    void RunProgress(ReadVerificationRun& run) override;
    void RefreshProgress(const ReadVerificationRun& run) override;
    IdentifyChoice AskIdentify() override;
    ErrorsChoice ShowErrors(const ReadVerificationRun& run) override;
    void ShowImage(const SheetRecord& record, const SheetRecord* overlay, const std::string& titleSuffix,
                   int rangeLow) override;

private:
    ProcedureContext& context;
    QWidget* owner;
    bool twoSided;
    VerificationImageView& view;
    ReadVerificationProgressDialog* progress = nullptr;
};
