// The "Configure" property sheet: five pages over a working copy of the configuration record.
// Each page loads its controls from the working copy when it becomes active and stores them
// back when it stops being active (also on OK).
#pragma once

#include <QDialog>

#include "vetra/core/Configuration.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

class ConfigureSheet : public QDialog {
public:
    ConfigureSheet(QWidget* owner, const ConfigurationRecord& start);

    // The working copy as the pages left it (call after the sheet ended with OK).
    const ConfigurationRecord& Working() const { return working; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Page { ScannerPage, ScanningPage, ReaderPage, PortPage, AdvancedPage };

    QWidget* BuildScannerPage();
    QWidget* BuildScanningPage();
    QWidget* BuildReaderPage();
    QWidget* BuildPortPage();
    QWidget* BuildAdvancedPage();

    void LoadPage(int page);
    void StorePage(int page);
    void LoadScannerModelControls();
    void StoreScannerModelControls(int model);
    void ModelPicked(int model);
    void FontPicked(int font);
    ModelSettings& Block() { return working.models[working.model]; }

    ConfigurationRecord working;
    QTabWidget* pages = nullptr;
    int activePage = -1;
    bool centred = false;
    bool loading = false;

    QComboBox* model = nullptr;
    QComboBox* readHeadType = nullptr;
    QComboBox* optionalReader = nullptr;
    QCheckBox* transportPrinter = nullptr;
    QCheckBox* selectStacker = nullptr;

    QComboBox* feedMode = nullptr;
    QComboBox* thicknessMode = nullptr;
    QLineEdit* sheetThickness = nullptr;
    QComboBox* formType = nullptr;
    QComboBox* readMode = nullptr;
    QCheckBox* prePick = nullptr;

    QWidget* readerControls = nullptr;
    QLabel* noReader = nullptr;
    QComboBox* characterFont = nullptr;
    QCheckBox* spaces = nullptr;
    QCheckBox* inverted = nullptr;

    QComboBox* port = nullptr;
    QWidget* lineSettings = nullptr;
    QComboBox* baudRate = nullptr;
    QComboBox* dataBits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* stopBits = nullptr;

    QCheckBox* noReadHeadCheck = nullptr;
    QCheckBox* noDataLostCheck = nullptr;
};

// The "&Configure..." command: the optional Shift reset question, the sheet, and on OK the new
// record saved. Returns true when the operator accepted the sheet.
bool RunConfigureSheet(QWidget* owner, Configuration& configuration, bool shiftHeld);
