/*
 * Repeats setup, scan and write until a template is committed or the operator cancels. The target
 * is opened before a sheet is fed, so an unusable path costs no scan, and a failed attempt is
 * aborted and leads back to setup.
 */
#include "vetra/templatecreation/TemplateCreationRun.h"

#include "vetra/templatecreation/TemplateText.h"

namespace {

constexpr int LastStacker = -1;
constexpr int MainStacker = 1;

}  // namespace

// Settings, scanner and operator are held by reference and must outlive the run.
TemplateCreationRun::TemplateCreationRun(TemplateCreationSettings& settings, TemplateCreationEnvironment environment,
                                         SheetSource& scanner, TemplateCreationOperator& op)
    : settings(settings), environment(std::move(environment)), scanner(scanner), op(op) {}

bool TemplateCreationRun::Run() {
    for (;;) {
        // Just the sheet count is reset; the path from the last attempt stays for the next setup.
        settings.sheets = 1;
        if (!op.Setup(settings)) return false;
        // The new text goes beside the old template, which stays until the new one is whole.
        std::unique_ptr<AtomicFileWriter> file = environment.makeWriter();
        if (!file->Open(settings.templatePath)) {
            op.ShowError(
                "Unable to create template file.\n"
                "Make sure the file is not read-only or in use by another program.");
            continue;
        }
        const Outcome outcome = ScanAndWrite(*file);
        // A failed wait or read gets no message here.
        if (outcome == Outcome::Failed) {
            file->Abort();
            continue;
        }
        scanner.FlushTransport(LastStacker);
        // After a failed write the || skips Commit, so an incomplete text cannot replace the old
        // template.
        if (outcome == Outcome::WriteFailed || !file->Commit()) {
            file->Abort();
            op.ShowError("Unable to write template file.");
            continue;
        }
        op.ShowInformation("Template file successfully created.");
        return true;
    }
}

TemplateCreationRun::Outcome TemplateCreationRun::ScanAndWrite(AtomicFileWriter& file) {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    if (!scanner.WaitUntilReady()) return Outcome::Failed;
    const uint32_t planned = settings.sheets;
    op.BeginProgress(planned);
    bool written = file.Write(TemplateOpeningText());
    for (uint32_t i = 1; i <= planned && written; ++i) {
        // Stopping leaves `written` true, so the closing text still follows: stopped after 1 of 3
        // sheets, the file is a complete one-sheet template.
        if (op.StopRequested()) break;
        op.ShowProgress(i - 1);
        if (!scanner.ReadSheet(*record, MainStacker)) {
            // The progress window must be closed on this early exit too; the exit above comes
            // before it opens.
            op.EndProgress();
            return Outcome::Failed;
        }
        written = file.Write(TemplateSheetText(*record, i, planned, environment.twoSided));
    }
    written = written && file.Write(TemplateClosingText());
    op.EndProgress();
    return written ? Outcome::Created : Outcome::WriteFailed;
}
