// The "Sheet Image" command against the built-in simulated scanner, through the real factory
// and driver module, as the demo runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "vetra/demo/DemoSimulator.h"
#include "vetra/sheetimage/ImageView.h"
#include "markhub/OMRFactory.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetimage/SheetImageCommands.h"

namespace {

TEST(SheetImageOnTheSimulator, ScansShowsSidesAndShowsAnAbortedScanAsEmpty) {
    EnsureTestApplication();
    Configuration config;
    config.Record().model = 9;
    if (!DemoSimulator::CanSimulate(9)) GTEST_SKIP() << "no simulator for the default model in this build";
    OMRFactory factory;
    ProcedureContext context;
    context.configuration = &config;
    context.factory = &factory;
    DemoSimulator demo{config};
    ASSERT_TRUE(demo.Attach());

    // The answers are scripted before RunSheetImage is called, since the dialogs open inside that
    // call. Verify afterwards checks the script against what happened.
    ScriptedOperator op;
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([&](QDialog& d) {
        auto& dialog = static_cast<SheetImageDialog&>(d);
        const ImageViewSheet* sheet = dialog.View()->Sheet();
        // The macro keeps the event loop running for up to 10 seconds while it waits, and leaves
        // the callback if no TM has arrived by then.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->Layout().TMs() > 0, 10000);  // the first scan, by itself
        EXPECT_EQ(47, sheet->Layout().Cells());
        EXPECT_TRUE(dialog.SideButton()->isEnabled()) << "the default read head is two-sided";
        dialog.GrayscaleBox()->setChecked(true);
        dialog.SideButton()->click();
        EXPECT_EQ(SheetRecord::Back, sheet->Layout().Side());
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(SHEETIMAGE_SCREENSHOT_DIR "/display_simulator.png")));

        // A jam, and the operator aborts: the view shows the zeroed record.
        demo.Scanner()->Deck().FaultNext(SheetFault::Jam);
        // The fault has to be queued before this click. click() calls the connected slots
        // directly, so the view is checked right after it without another wait.
        dialog.ScanButton()->click();
        EXPECT_FALSE(sheet->Layout().HasTMs());
        // The text is compared with its trailing space.
        EXPECT_EQ(QStringLiteral("0 "), dialog.ThicknessField()->text());
        d.accept();
    });
    // Although listed second, this dialog is answered while the first callback is still running,
    // within its click on the scan button. Abort there leads to the empty view checked above.
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorAbort);
    RunSheetImage(context);
    op.Verify();
}

}  // namespace
