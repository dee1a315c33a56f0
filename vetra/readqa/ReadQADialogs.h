// The windows of Read QA as thin views over ReadQARun: "Read QA Errors" and its image.
#pragma once

#include <QDialog>

#include "vetra/readqa/ReadQARun.h"

class ProcedureContext;

// "Read QA Errors - Top Read Head": list 2900, "&Image" (1) and "&Close" (2), and "&Plot..."
// (2901) for the strip plot of the QA rows.
class ReadQAErrorsDialog : public QDialog {
    Q_OBJECT
public:
    ReadQAErrorsDialog(ProcedureContext& context, QWidget* owner, const ReadQARun& run);

private:
    ProcedureContext& context;
    const ReadQARun& run;
};

// The composite in the sheet image view with the error overlay on the head's side.
void ShowReadQAImage(ProcedureContext& context, QWidget* owner, const ReadQARun& run);

// The messages through the operator-interaction service, the dialogs as above; all owned by the
// context's parent.
class QtReadQAViews : public ReadQAViews {
public:
    explicit QtReadQAViews(ProcedureContext& context) : context(context) {}
    bool AskSetup() override;
    void ShowUnidentified() override;
    void ShowPassed(ReadHead head) override;
    bool AskToSeeErrors(ReadHead head, size_t errors) override;
    void ShowErrors(const ReadQARun& run) override;

private:
    ProcedureContext& context;
};
