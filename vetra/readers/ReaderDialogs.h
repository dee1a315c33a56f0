// The dialogs of the optional reader procedures as thin Qt views over ReaderTestRun and
// BarCodeQARun. Tests drive them by their object names ("BARCODEREADERTESTSETUP", ...) and find
// their controls by their numbers ("3501", ...). Texts from the reader are shown as Latin-1.
#pragma once

#include <QDialog>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "vetra/readers/BarCodeQARun.h"
#include "vetra/readers/ReaderTestRun.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowTick;
class TextView;

QString FromReader(const std::string& bytes);

// One setup dialog for the three procedures: an optional "Reader Type" field, an optional
// "Form &Position" list, "Output To &File" with its path and "&Browse...".
struct ReaderSetupLayout {
    const char* objectName;
    const char* title;
    const char* caption;  // of the overwrite question
    int typeId;           // 0: none
    int positionId;       // 0: none
    int outputId, pathId, browseId;
    const char* browseTitle;
    const char* acceptText;  // "OK" or "&Scan"
};
extern const ReaderSetupLayout BarCodeTestSetupLayout;
extern const ReaderSetupLayout OpticalCharacterTestSetupLayout;
extern const ReaderSetupLayout BarCodeQASetupLayout;

class ReaderSetupDialog : public QDialog {
    Q_OBJECT
public:
    // positions: the form positions offered (empty with no position list, or no expected labels).
    ReaderSetupDialog(QWidget* owner, const ReaderSetupLayout& layout, const std::string& readerKind,
                      const std::vector<std::string>& positions, const std::string& position,
                      const ReaderOutputSettings& output);
    const ReaderOutputSettings& Output() const { return output; }
    const std::string& Position() const { return position; }

private:
    void OutputToggled();
    void Browse();
    void Accept();

    const ReaderSetupLayout& layout;
    ReaderOutputSettings output;
    std::string position;
    QComboBox* positions = nullptr;
    QCheckBox* outputToFile;
    QLineEdit* path;
    QPushButton* browse;
};

// "Bar Code Reader Test Progress" and "Optical Character Reader Test Progress": "&Scan" readies
// the scanner and reads one sheet on a 1 ms timer; "C&ontinuous" keeps reading.
class ReaderTestProgressDialog : public QDialog {
    Q_OBJECT
public:
    ReaderTestProgressDialog(QWidget* owner, ReaderTestRun& run);
    void Refresh();

private:
    void Scan();
    void OnTick();

    ReaderTestRun& run;
    WindowTick* timer;
    QCheckBox* continuous;
    std::map<int, QLabel*> fields;
    std::map<int, QGroupBox*> groups;
    TextView* text = nullptr;
};

// "Bar Code Reader QA Progress": one sheet per tick; "&Stop" and the summary button only raise
// requests handled after the current sheet. "&Chart..." shows the run's read rates.
class BarCodeQAProgressDialog : public QDialog {
    Q_OBJECT
public:
    BarCodeQAProgressDialog(QWidget* owner, BarCodeQARun& run);
    void Refresh();

protected:
    void reject() override;  // closing the window is a stop request

private:
    void OnTick();

    BarCodeQARun& run;
    WindowTick* timer;
    std::map<int, QWidget*> controls;
    std::map<int, QLabel*> fields;
    std::map<int, QGroupBox*> groups;
    QPushButton* summary;
};

// "Label Position Summary": "Label", "Min", "Max" over list 4100.
class LabelPositionSummaryDialog : public QDialog {
    Q_OBJECT
public:
    LabelPositionSummaryDialog(QWidget* owner, const std::vector<std::string>& lines);
};

class QtReaderTestOperator : public ReaderTestOperator {
public:
    explicit QtReaderTestOperator(QWidget* owner) : owner(owner) {}
    bool Setup(ReaderOutputSettings& settings, const ReaderTestRun& run) override;
    void ShowError(const std::string& text) override;
    void RunProgress(ReaderTestRun& run) override;

private:
    QWidget* owner;
    const char* caption = "";
};

class QtBarCodeQAOperator : public BarCodeQAOperator {
public:
    explicit QtBarCodeQAOperator(QWidget* owner) : owner(owner) {}
    bool Setup(BarCodeQASettings& settings, const BarCodeQARun& run) override;
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void RunProgress(BarCodeQARun& run) override;
    void RefreshProgress(const BarCodeQARun& run) override;
    void ShowPositionSummary(const std::vector<std::string>& lines) override;
    void ShowChart(const BarCodeQARun& run) override;

private:
    QWidget* owner;
    BarCodeQAProgressDialog* progress = nullptr;
};
