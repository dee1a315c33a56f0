// Template creation without any window: setup, scan up to 16 sheets, write the template. The
// dialogs reach it through the small interface below, the scanner as a SheetSource.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vetra/core/SheetSource.h"
#include "winkit/core/AtomicFile.h"
#include "drivers/interface/SheetRecord.h"

struct TemplateCreationSettings {
    std::string templatePath;  // kept for the program run
    uint32_t sheets = 1;       // 1..16, back to 1 whenever the setup dialog opens
};

inline constexpr uint32_t TemplateCreationMaxSheets = 16;

// The dialogs of the procedure (caption "Create Template").
class TemplateCreationOperator {
public:
    virtual ~TemplateCreationOperator() = default;
    // The setup dialog, validation and overwrite question included; false for Cancel.
    virtual bool Setup(TemplateCreationSettings& settings) = 0;
    virtual void ShowError(const std::string& text) = 0;        // error icon
    virtual void ShowInformation(const std::string& text) = 0;  // no icon
    // The "Scanning..." window for `total` sheets.
    virtual void BeginProgress(uint32_t total) = 0;
    virtual void ShowProgress(uint32_t index) = 0;  // the sheet now scanned, from 0
    virtual bool StopRequested() = 0;
    virtual void EndProgress() = 0;
};

struct TemplateCreationEnvironment {
    bool twoSided = false;
    // Where the template is written; tests put a failing device here.
    std::function<std::unique_ptr<AtomicFileWriter>()> makeWriter = [] { return std::make_unique<AtomicFileWriter>(); };
};

class TemplateCreationRun {
public:
    TemplateCreationRun(TemplateCreationSettings& settings, TemplateCreationEnvironment environment,
                        SheetSource& scanner, TemplateCreationOperator& op);

    // Setup, scan and write until a template is made or the operator cancels the setup.
    // True when a template was written.
    bool Run();

private:
    enum class Outcome { Created, Failed, WriteFailed };
    Outcome ScanAndWrite(AtomicFileWriter& file);

    TemplateCreationSettings& settings;
    TemplateCreationEnvironment environment;
    SheetSource& scanner;
    TemplateCreationOperator& op;
};
