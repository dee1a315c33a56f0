// The editor dialog against the virtual scanner through the real USB driver: a failed line read,
// the kept views per address space, writes of typed bytes and a failed write.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "utilities/editor/EditController.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "testsupport/SimulatedUSBRig.h"
#include "utilities/core/UtilityStrings.h"

namespace {

const QString CommunicationText = QStringLiteral(
    "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the "
    "scanner.");

class EditorRun : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUtilityStrings();
        KeptEditorState() = EditorKeep{};
    }
    void TearDown() override { KeptEditorState() = EditorKeep{}; }

    static QAbstractButton* Find(QDialog& d, const char* name) {
        auto* b = d.findChild<QAbstractButton*>(QString::fromUtf8(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static void Type(DataEdit& editor, const char* digits) {
        QTest::keyClicks(&editor, QString::fromUtf8(digits));
        QTest::keyClick(&editor, Qt::Key_Return);
    }
};

TEST_F(EditorRun, AFailedLineReadShowsZerosForTheLineAndOneMessageWithinASecond) {
    SimulatedUSBRig rig("editor-fail");
    rig.context.settings.transportPrinterInstalled = false;
    KeptEditorState().space = ControllerByteCache::Memory;
    KeptEditorState().views[1] = {0x0120, 0x0123, 0xFFFF};
    // The first memory byte read after the open is refused: the line 0120h that the view starts with.
    rig.Sim().InjectLinkFault(USBSimulator::Bed, USBLinkFault::Nak, 0x03);

    ScriptedOperator op;
    op.ExpectDialog("EDITCONTROLLER").Within(20000).Do([](QDialog& d) {
        auto& dialog = static_cast<EditControllerDialog&>(d);
        EXPECT_FALSE(Find(d, "printer")->isEnabled()) << "no transport printer installed";
        EXPECT_TRUE(Find(d, "bed")->isChecked());
        EXPECT_TRUE(Find(d, "memory")->isChecked());
        // Two ticks of the error timer: one message for the whole line, not one per byte or tick.
        QTest::qWait(2300);
        ControllerByteCache& cache = dialog.Cache();
        for (unsigned a = 0x0120; a <= 0x012F; ++a) {
            EXPECT_TRUE(cache.IsLoaded(a)) << a;
            EXPECT_EQ(cache.Fetch(a), 0) << a;
        }
        EXPECT_EQ(cache.Fetch(0x0130), 0xFF) << "the following lines are read from the controller";
        d.accept();
    });
    op.ExpectMessage(CommunicationText)
        .Caption(QString::fromUtf8(EditControllerTitle))
        .Icon(MessageIcon::Error)
        .Answer(Button::Ok);
    EXPECT_TRUE(EditController(rig.context, 0, false));
    op.Verify();
    EXPECT_EQ(op.Count(DialogKind::Message), 1) << op.Describe().toStdString();
}

TEST_F(EditorRun, ViewsAreKeptPerSpaceTypedBytesAreWrittenAndAFailedWriteShowsTheOldValue) {
    SimulatedUSBRig rig("editor-write");
    KeptEditorState().views[1] = {0x0200, 0x0205, 0xFFFF};

    ScriptedOperator op;
    op.ExpectDialog("EDITCONTROLLER").Within(20000).Do([&rig](QDialog& d) {
        auto& dialog = static_cast<EditControllerDialog&>(d);
        DataEdit& editor = dialog.Editor();
        EXPECT_TRUE(Find(d, "printer")->isEnabled());
        EXPECT_TRUE(Find(d, "registers")->isChecked());
        EXPECT_EQ(editor.GetView().last, 0xFFu) << "registers end at FFh";

        // Memory brings its own kept view; a move there is kept while registers are shown.
        QTest::mouseClick(Find(d, "memory"), Qt::LeftButton);
        EXPECT_EQ(editor.GetView().top, 0x0200u);
        EXPECT_EQ(editor.GetView().cursor, 0x0205u);
        EXPECT_EQ(editor.GetView().last, 0xFFFFu);
        QTest::keyClick(&editor, Qt::Key_Right);
        QTest::mouseClick(Find(d, "registers"), Qt::LeftButton);
        EXPECT_EQ(editor.GetView().last, 0xFFu);
        EXPECT_EQ(editor.GetView().top, 0u);
        QTest::mouseClick(Find(d, "memory"), Qt::LeftButton);
        EXPECT_EQ(editor.GetView().cursor, 0x0206u);

        // A typed byte reaches the controller at once.
        QTest::mouseClick(Find(d, "top"), Qt::LeftButton);
        editor.setFocus();
        Type(editor, "A5");
        // A one-byte memory write waits for no end of operation: give the controller its moment.
        QTRY_VERIFY_WITH_TIMEOUT(rig.Sim().Memory(USBSimulator::TopHead, 0x0206, 1) == std::vector<uint8_t>{0xA5},
                                 2000);
        EXPECT_EQ(dialog.Cache().Fetch(0x0206), 0xA5);

        // The controller refuses the next write: the view keeps what the controller holds.
        rig.Sim().InjectLinkFault(USBSimulator::TopHead, USBLinkFault::Nak, 0x05);
        Type(editor, "5A");
        EXPECT_EQ(dialog.Cache().Fetch(0x0206), 0xA5);
        QTest::qWait(1300);
        EXPECT_EQ(rig.Sim().Memory(USBSimulator::TopHead, 0x0206, 1), std::vector<uint8_t>{0xA5});
        d.accept();
    });
    op.ExpectMessage(CommunicationText).Caption(QString::fromUtf8(EditControllerTitle)).Icon(MessageIcon::Error);
    EXPECT_TRUE(EditController(rig.context, 0, false));
    op.Verify();

    // The program remembers where the editor was left.
    EXPECT_EQ(KeptEditorState().controller, 1);
    EXPECT_EQ(KeptEditorState().space, ControllerByteCache::Memory);
    EXPECT_EQ(KeptEditorState().views[1].cursor, 0x0206u);
}

TEST_F(EditorRun, AnUnopenableScannerGivesTheStandardReportWithTheEditorsCaption) {
    SimulatedUSBRig rig("editor-open");
    rig.Sim().Unplug(USBSimulator::TopHead);
    ScriptedOperator op;
    op.ExpectMessage().Icon(MessageIcon::Error);
    EXPECT_FALSE(EditController(rig.context, 0, false));
    op.Verify();
    EXPECT_EQ(op.Count(DialogKind::Dialog), 0);
    ASSERT_EQ(op.Messages().size(), 1u);
    EXPECT_TRUE(op.Messages()[0].caption.startsWith(QString::fromUtf8(EditControllerTitle)))
        << op.Describe().toStdString();
}

}  // namespace
