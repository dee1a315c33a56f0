// The entry points as the program uses them: through the operator-interaction service, the
// Scanner connection over a test driver, and real files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "vetra/core/Configuration.h"
#include "vetra/sheetimage/ImageView.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/sheetimage/SheetImage.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetimage/SheetImageCommands.h"

namespace {

// A scanner of the default model that hands out sheets of a given TM count.
class SheetDriver : public OMRScanner {
public:
    // What the tests compare after a run. readStacker starts at -1, so that a 0 seen later can
    // only come from a read.
    int reads = 0, readyCalls = 0;
    std::vector<int> stacked;
    uint32_t tms = 30;
    int readStacker = -1;
    enum Failure { None, Document, Driver } fail = None;  // of every read

    int Open(int, const PortSettings&) override { return 0; }
    int Close() override { return 0; }
    void Display(const char*, int) override {}
    void FlushTransport(int) override {}
    void SetThicknessMode(int) override {}
    void SetScanMode(int) override {}
    void SetReadMode(int) override {}
    void SetFormType(int) override {}
    void SetPrintInverted(int) override {}
    int GetReaderOption() override { return 0; }
    void SetReady(bool) override { ++readyCalls; }
    void StackSheet(int stacker) override { stacked.push_back(stacker); }
    // The read is counted before a failure is thrown, so the tests can wait for a failed read just
    // as for a good one. A failing read leaves the record untouched.
    int ReadSheet(SheetRecord* record, int stacker, bool) override {
        ++reads;
        readStacker = stacker;
        if (fail == Document) throw OMRScanner::DocumentReadError();
        if (fail == Driver) throw OMRScanner::UnexpectedError();
        record->Clear();
        record->Side(0).tmCount = tms;
        record->Side(1).tmCount = tms;
        record->thickness = 6;
        // The levels run diagonally, so neighbouring cells differ and all of 0..15 occur: row 2,
        // cell 15 gives 17 % 16 = 1. The back gets a TM count but keeps its cleared cells.
        for (uint32_t t = 0; t < tms; ++t)
            for (int c = 0; c < 47; ++c) record->Side(0).rows[t][c] = static_cast<uint8_t>((t + c) % 16);
        record->optionTextLength = 1;
        return 0;
    }
};

struct CommandFixture : ::testing::Test {
    void SetUp() override {
        context.configuration = &configuration;
        // Hands out the fixture's own driver for whatever model is asked, so a test can prepare it
        // before the run and read its counters afterwards. The pointer refers to a member, so
        // whoever receives it must not delete it.
        context.createDriver = [this](Model) -> OMRScanner* { return &driver; };
    }
    Configuration configuration;
    SheetDriver driver;
    ProcedureContext context;
    QTemporaryDir dir;
};

TEST_F(CommandFixture, SheetImageCommandScansAtOnceWithTheConfiguredSides) {
    // The head type alone decides the sides: 5 gives 47 cells on both, 4 a front of 24 with no
    // back, 10 a front of 40 with a back of 47. A back of 0 also has to disable the side button.
    struct Case {
        int readHeadType;
        int front, back;
    } cases[] = {{5, 47, 47}, {4, 24, 0}, {10, 40, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readHeadType);
        configuration.CurrentModelSettings().readHeadType = c.readHeadType;
        // One driver serves all cases, so its read count and stacker list start afresh for each.
        driver.reads = 0;
        driver.stacked.clear();
        ScriptedOperator op;
        op.ExpectDialog("DISPLAYSHEETIMAGE").Do([&](QDialog& d) {
            auto& dialog = static_cast<SheetImageDialog&>(d);
            // The first scan starts by itself once the dialog is up, so the test waits for it, for
            // three seconds at the most.
            QTRY_COMPARE_WITH_TIMEOUT(driver.reads, 1, 3000);
            // The read is asked for with stacker 0; the sheet then goes to stacker 1 through one
            // StackSheet call of its own.
            EXPECT_EQ(0, driver.readStacker);
            EXPECT_EQ(std::vector<int>{1}, driver.stacked);
            EXPECT_GE(driver.readyCalls, 1);
            EXPECT_TRUE(dialog.ScanButton()->isEnabled());
            EXPECT_EQ(c.back != 0, dialog.SideButton()->isEnabled());
            EXPECT_EQ(c.front, dialog.View()->Sheet()->Layout().Cells());
            EXPECT_EQ(30, dialog.View()->Sheet()->Layout().TMs());
            EXPECT_EQ(QStringLiteral("6 "), dialog.ThicknessField()->text());
            EXPECT_EQ(QStringLiteral("Display Sheet Image"), dialog.windowTitle());
            EXPECT_EQ(3, dialog.LowList()->currentIndex()) << "the command's range starts at 3..15";
            d.accept();
        });
        RunSheetImage(context);
    }
}

// A scan's windows belong to the sheet image window: the "Scanning Error" window of a sheet
// that could not be read (Abort shows the record empty and leaves "&Scan" usable), and the
// message of a driver failure.
TEST_F(CommandFixture, AScansWindowsBelongToTheSheetImageWindow) {
    for (SheetDriver::Failure failure : {SheetDriver::Document, SheetDriver::Driver}) {
        SCOPED_TRACE(failure);
        driver.reads = 0;
        driver.stacked.clear();
        driver.fail = failure;
        const QWidget* errorOwner = nullptr;
        int errors = 0;
        // Takes the place of the "Scanning Error" window: it notes which window would own it and
        // answers Abort.
        context.scanningError = [&](QWidget* owner, OMRScanner*, const SheetRecord&) {
            ++errors;
            errorOwner = owner;
            return ScanningErrorAbort;
        };
        // Kept for its address alone. The dialog is gone when the owners are compared below, so
        // the pointer must not be followed there.
        const QWidget* dialogSeen = nullptr;
        ScriptedOperator op;
        op.ExpectDialog("DISPLAYSHEETIMAGE").Do([&](QDialog& d) {
            auto& dialog = static_cast<SheetImageDialog&>(d);
            dialogSeen = &d;
            QTRY_COMPARE_WITH_TIMEOUT(driver.reads, 1, 3000);
            EXPECT_EQ(0, dialog.View()->Sheet()->Layout().TMs()) << "the failed scan shows as an empty record";
            EXPECT_TRUE(dialog.ScanButton()->isEnabled());
            d.accept();
        });
        const QWidget* messageOwner = nullptr;
        // Only the driver failure brings up a message. Expecting one for an unreadable sheet as
        // well would leave the script unfinished and fail the Done check.
        if (failure == SheetDriver::Driver)
            op.ExpectMessage().OnShow([&](const Interaction& i) { messageOwner = i.owner; }).Answer(Button::Ok);
        RunSheetImage(context);
        EXPECT_TRUE(op.Done());
        ASSERT_NE(dialogSeen, nullptr);
        // The two failures take different ways: an unreadable sheet goes to the scanningError
        // hook, a driver failure to a message box and not to the hook. Either window has to belong
        // to the dialog.
        if (failure == SheetDriver::Document) {
            EXPECT_EQ(1, errors);
            EXPECT_EQ(dialogSeen, errorOwner);
        } else {
            EXPECT_EQ(0, errors);
            EXPECT_EQ(dialogSeen, messageOwner);
        }
    }
}

TEST_F(CommandFixture, TheRangeAndCheckBoxesLastForTheProgramRunOfOneContext) {
    // What the operator leaves in the view comes back at the next start of the command; a
    // fresh program run (a new context) starts from 3..15 with both boxes off.
    const auto run = [&](ProcedureContext& on, int expectHigh, bool expectTM, int setHigh) {
        ScriptedOperator op;
        op.ExpectDialog("DISPLAYSHEETIMAGE").Do([&](QDialog& d) {
            auto& dialog = static_cast<SheetImageDialog&>(d);
            EXPECT_EQ(3, dialog.LowList()->currentIndex());
            EXPECT_EQ(expectHigh, dialog.HighList()->currentIndex());
            EXPECT_EQ(expectTM, dialog.TMValueBox()->isChecked());
            dialog.HighList()->setCurrentIndex(setHigh);
            // setCurrentIndex does not raise activated, which Qt keeps for a choice by the user,
            // so the signal is sent by hand.
            Q_EMIT dialog.HighList()->activated(setHigh);  // as the operator's choice
            dialog.TMValueBox()->setChecked(true);
            d.accept();
        });
        RunSheetImage(on);
        op.Verify();
    };
    // The first run leaves 9 and the second opens with it and leaves 12. The fresh context opens
    // with 15 again, and the 9 it leaves must not reach the first context, which still opens with
    // 12.
    run(context, 15, false, 9);
    run(context, 9, true, 12);
    ProcedureContext fresh;
    fresh.configuration = &configuration;
    fresh.createDriver = context.createDriver;
    run(fresh, 15, false, 9);
    run(context, 12, true, 12);
}

TEST_F(CommandFixture, PrintDialogWritesTheTextFileAfterTheOverwriteQuestion) {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    record->Side(0).tmCount = 2;
    SheetViewState state;
    state.record = record.get();
    state.frontCells = 47;
    const QString path = dir.filePath("out.txt");
    { std::ofstream(path.toStdString()) << "old"; }

    ScriptedOperator op;
    // The script follows the order of the windows: accept inside the dialog step raises the
    // overwrite question, which the next expectation answers.
    op.ExpectDialog("PRINTSHEETIMAGE").Do([&](QDialog& d) {
        auto& dialog = static_cast<PrintSheetImageDialog&>(d);
        EXPECT_FALSE(dialog.SideButton(PrintSides::Back)->isEnabled());
        dialog.FileButton()->setChecked(true);
        dialog.PathField()->setText(path);
        dialog.accept();
    });
    op.ExpectMessage(QStringLiteral("File \"%1\" already exists.  Overwrite it?").arg(path))
        .Caption(QStringLiteral("Print Sheet Image - Review"))
        .Icon(MessageIcon::Question)
        .Answer(Button::Yes);
    ShowPrintSheetImage(context, nullptr, QStringLiteral("Review"), state);
    op.Verify();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The title is one byte per character, with the registered sign as the single byte AE, so it
    // is 21 bytes long. The 29 blanks centre it in 80 columns: 80 - 21 = 59, and half of that is
    // 29.
    EXPECT_TRUE(text.startsWith(QByteArray(29, ' ') + "Vetra\xAE II Sheet Image\r\n")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("                                   Front Side\r\n"));
    EXPECT_FALSE(text.contains("Back Side"));

    // The destination lasts for the program's run of this context; a fresh run starts on the printer.
    const auto startsOn = [&](ProcedureContext& on, bool toFile, const QString& shownPath) {
        op.ExpectDialog("PRINTSHEETIMAGE").Do([&](QDialog& d) {
            auto& dialog = static_cast<PrintSheetImageDialog&>(d);
            EXPECT_EQ(toFile, dialog.FileButton()->isChecked());
            EXPECT_EQ(shownPath, dialog.PathField()->text());
            d.reject();
        });
        ShowPrintSheetImage(on, nullptr, QString(), state);
        op.Verify();
    };
    startsOn(context, true, path);
    // Has neither a configuration nor a driver; the print dialog opens without them.
    ProcedureContext fresh;
    startsOn(fresh, false, QString());
}

TEST_F(CommandFixture, PrinterOutputGoesToAPdfWithoutAPrinter) {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    record->Side(0).tmCount = 256;
    record->Side(1).tmCount = 0;
    SheetViewState state;
    state.record = record.get();
    state.frontCells = 47;
    state.backCells = 47;
    const QString pdf = dir.filePath("sheet.pdf");

    ScriptedOperator op;
    op.ExpectDialog("PRINTSHEETIMAGE").Do([&](QDialog& d) {
        auto& dialog = static_cast<PrintSheetImageDialog&>(d);
        EXPECT_TRUE(dialog.PrinterButton()->isChecked()) << "the printer is the first destination";
        dialog.accept();
    });
    // Runs on the printer before anything is printed and turns the output into a PDF file, so the
    // test needs no real printer.
    op.ExpectPrint().Configure([&](QPrinter& printer) {
        EXPECT_EQ(1, printer.copyCount());
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    });
    ShowPrintSheetImage(context, nullptr, QString(), state);

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Counts page objects in the raw bytes. A line end, ">>" or a blank has to follow "/Page", so
    // the "/Type /Pages" node of the page tree is not counted.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") + bytes.count("/Type /Page "), 4);
}

TEST_F(CommandFixture, DisplayWithoutScannerOnlyShowsTheRecord) {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    record->Side(0).tmCount = 4;
    SheetViewState state;
    state.record = record.get();
    state.frontCells = 40;
    ScriptedOperator op;
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([&](QDialog& d) {
        auto& dialog = static_cast<SheetImageDialog&>(d);
        // This entry point offers no scanning even though the context could create a driver; the
        // read count at the end confirms that it was left alone.
        EXPECT_FALSE(dialog.ScanButton()->isEnabled());
        EXPECT_EQ(QStringLiteral("Display Sheet Image - Analyze"), dialog.windowTitle());
        dialog.GrayscaleBox()->setChecked(true);
        d.accept();
    });
    ShowSheetImage(context, nullptr, QStringLiteral("Analyze"), state);
    EXPECT_TRUE(state.showGrayscale) << "the dialog keeps the caller's state up to date";
    EXPECT_EQ(0, driver.reads);
}

}  // namespace
