// The windows of line read head alignment as thin views over AlignmentRun.
#pragma once

#include <QDialog>

#include "vetra/alignment/AlignmentRun.h"

class ProcedureContext;
class QPushButton;
class TabStopList;

// "Line Read Head Alignment Results": list 3400, "&Close" (2), "&Scan..." (3401), "&Image"
// (3402), "&Details >>" (3403) and "&Plot..." (3404). The first scan starts by itself once the
// dialog is shown.
class AlignmentResultsDialog : public QDialog {
    Q_OBJECT
public:
    // Owned by the context's parent.
    AlignmentResultsDialog(ProcedureContext& context, AlignmentRun& run);
    // Whether the automatic first scan has run (answered or not).
    bool FirstScanDone() const { return firstScanDone; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Scan();
    void ToggleDetails();
    void Rebuild();

    ProcedureContext& context;
    AlignmentRun& run;
    TabStopList* list;
    QPushButton* scan;
    QPushButton* image;
    QPushButton* details;
    QPushButton* plot;
    bool firstScanStarted = false;
    bool firstScanDone = false;
    bool scanning = false;
};

// The rounded composite in the sheet image view.
void ShowAlignmentImage(ProcedureContext& context, QWidget* owner, const AlignmentRun& run);

// The placement question through the operator-interaction service.
class QtAlignmentViews : public AlignmentViews {
public:
    explicit QtAlignmentViews(QWidget* owner) : owner(owner) {}
    bool AskPlacement() override;

private:
    QWidget* owner;
};
