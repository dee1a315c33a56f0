// The read verification procedure without any window: the setup-load-run-store-free cycle,
// one sheet per progress tick, and the texts its dialogs show. The dialogs reach it through the
// small interface below, the scanner as a SheetSource.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vetra/core/SheetSource.h"
#include "vetra/verification/ReadVerificationTemplate.h"
#include "vetra/verification/VerificationEngine.h"

// The procedure's settings: kept on the procedure context, they keep their values between
// runs while the program runs.
struct ReadVerificationSettings {
    std::string templatePath;
    uint32_t highestLow = 3;
    uint32_t lowestHigh = 10;
    bool stopOnErrors = false;
    bool resume = false;
    bool reportToFile = false;
    std::string reportPath;
};

class ReadVerificationRun;

enum class IdentifyChoice { Yes, No, Image };
enum class ErrorsChoice { Resume, Stop };

// The dialogs of the procedure.
class VerificationOperator {
public:
    virtual ~VerificationOperator() = default;
    // The setup dialog on the settings; false for Cancel.
    virtual bool Setup(ReadVerificationSettings& settings) = 0;
    // Error message box, caption "Read Verification".
    virtual void ShowError(const std::string& text) = 0;
    // The progress dialog: calls run.Tick() once per timer tick until it returns false.
    virtual void RunProgress(ReadVerificationRun& run) = 0;
    // Refresh the progress dialog's fields from run.Progress().
    virtual void RefreshProgress(const ReadVerificationRun& run) = 0;
    virtual IdentifyChoice AskIdentify() = 0;
    // The errors dialog; its "&Image" shows run.Record() with run.Engine().ErrorOverlay().
    virtual ErrorsChoice ShowErrors(const ReadVerificationRun& run) = 0;
    // The sheet image view; titleSuffix empty for none, overlay null for none.
    virtual void ShowImage(const SheetRecord& record, const SheetRecord* overlay, const std::string& titleSuffix,
                           int rangeLow) = 0;
};

struct ReadVerificationEnvironment {
    std::string rootDirectory;  // ends with a separator
    bool manufacturingMode = false;
    bool hasSelectStacker = false;
    int sideCount = 1;
};

class ReadVerificationRun {
public:
    ReadVerificationRun(ReadVerificationSettings& settings, ReadVerificationEnvironment environment,
                        SheetSource& scanner, VerificationOperator& op);

    // The whole procedure from its defaults to Cancel in the setup dialog (the scanner is
    // already open).
    void Run();

    // One sheet of the scan loop; false ends the run.
    bool Tick();
    void RequestImage() { imageRequested = true; }
    void RequestStop() { stopRequested = true; }

    // The progress dialog's fields, by control number.
    struct ProgressField {
        int id;
        std::string text;
    };
    std::vector<ProgressField> Progress() const;
    // One line of the errors dialog's list per listed error.
    std::vector<std::string> ErrorLines() const;

    const SheetRecord& Record() const { return *record; }
    const VerificationEngine& Engine() const { return *engine; }
    const ReadVerificationSettings& Settings() const { return settings; }
    const ReadVerificationEnvironment& Environment() const { return environment; }
    const ReadVerificationTemplate& Template() const { return tpl; }
    // Statistics of the current or last run.
    const VerificationStatistics& Statistics() const;
    // Image view range low after a sheet or on the errors dialog.
    int ImageRangeLow() const;

    std::string DefaultTemplatePath() const;
    std::string TemplatesFolder() const;

private:
    void ApplyStartDefaults();
    void RunOnce();
    void StoreStatisticsPeriodically();

    ReadVerificationSettings& settings;
    ReadVerificationEnvironment environment;
    SheetSource& scanner;
    VerificationOperator& op;
    ReadVerificationTemplate tpl;
    std::unique_ptr<VerificationEngine> engine;
    std::unique_ptr<SheetRecord> record;
    VerificationStatistics stats;
    int lastSheet = -1;
    bool imageRequested = false;
    bool stopRequested = false;
};

// "Front\t 12\t 5\tC\t0-3" and the like.
std::string FormatErrorLine(const CellError& error);
// The template's file name without folder and extension.
std::string TemplateDisplayName(const std::string& path);
// Whether the statistics file of a template path exists (setup dialog's resume check box).
bool StatisticsFileExists(const std::string& templatePath);
