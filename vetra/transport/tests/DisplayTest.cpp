// The display test's dialog against the simulated scanner's display panel and buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "vetra/transport/DisplayTestDialog.h"
#include "vetra/core/Scanner.h"
#include "vetra/transport/tests/TransportRig.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// The texts sent to the panel, in log order. Clearing the panel logs an empty text, so the size
// counts clears as well as lines.
std::vector<std::string> Displayed(const RS232Simulator& sim) {
    std::vector<std::string> shown;
    for (const auto& e : sim.Log().events)
        if (e.kind == SimulatorEvent::Kind::Displayed) shown.push_back(e.text);
    return shown;
}

// Steps through a run with two of the four lines emptied, and checks the dialog's state and the
// panel's log after each button press.
TEST(DisplayRun, LeftButtonStepsThroughTheFilledLinesRightButtonStops) {
    ScriptedOperator op;
    TransportRig rig;
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    // The connection clears the panel when it opens; the simulator takes that on its own thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Displayed(*rig.sim).empty(); }, 5000));
    // Opening has already logged a clear, so later counts and the final comparison are taken
    // relative to this number.
    const size_t opened = Displayed(*rig.sim).size();
    DisplayTestDialog dialog(nullptr, scanner);
    dialog.show();
    auto* group = dialog.findChild<QWidget*>("2508");
    EXPECT_FALSE(group->isVisible()) << "hidden while idle";
    dialog.findChild<QLineEdit*>("2505")->clear();
    dialog.findChild<QLineEdit*>("2507")->clear();
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.Running());
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(dialog.RunButton()->text(), "&Stop");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("2")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QLabel*>("2500")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>("2502")->isEnabled());

    // Presses a button and processes events until the log has grown past shownBefore. The start of
    // the run logs one line itself, so the first press has to wait for more than opened + 1
    // entries, or that line could pass for the answer to the press.
    auto press = [&](int button, size_t shownBefore) {
        rig.sim->PressButton(button);
        return ProcessEventsUntil([&] { return Displayed(*rig.sim).size() > shownBefore; }, 5000);
    };
    ASSERT_TRUE(press(0, opened + 1));
    EXPECT_EQ(dialog.CurrentLine(), 2);
    EXPECT_TRUE(dialog.findChild<QLabel*>("2502")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel*>("2500")->isEnabled());
    ASSERT_TRUE(press(0, opened + 2));
    EXPECT_EQ(dialog.CurrentLine(), 0);
    // The right button ends the run, and the clear that goes with it is the new log entry awaited
    // here.
    ASSERT_TRUE(press(1, opened + 3));
    EXPECT_FALSE(dialog.Running());
    EXPECT_FALSE(group->isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("2")->isEnabled());

    const std::vector<std::string> shown = Displayed(*rig.sim);
    // One entry for the start, one for each of the two steps, then the empty text of the clear.
    const std::vector<std::string> expected = {"{22One}|", "{22Three}|", "{22One}|", ""};
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(opened), shown.end()), expected);
    // A press is momentary: nothing more is shown afterwards.
    QTest::qWait(300);
    EXPECT_EQ(Displayed(*rig.sim).size(), opened + expected.size());
}

// Escape means two things here: during a run it stops the run and keeps the dialog, and when idle
// it closes the dialog.
TEST(DisplayRun, EscapeStopsARunAndTheDialogStays) {
    ScriptedOperator op;
    TransportRig rig;
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    DisplayTestDialog dialog(nullptr, scanner);
    dialog.show();
    const int idleHeight = dialog.height();
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.Running());
    // Layout changes may still be pending as events, so they are processed before each height is
    // compared.
    QApplication::processEvents();
    EXPECT_GT(dialog.height(), idleHeight) << "the panel's buttons are shown while it runs";
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.Running());
    EXPECT_TRUE(dialog.isVisible());
    QApplication::processEvents();
    EXPECT_EQ(dialog.height(), idleHeight) << "back to its idle height after the run";
    // The simulator takes the line's bytes on its own thread.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Displayed(*rig.sim).back().empty(); }, 5000)) << "the panel is cleared";
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// One refused character per case: '&', ',' and '_'. The print test's string accepts all three, so
// the two dialogs do not share one set of characters.
TEST(DisplayRun, InvalidCharacterIsRefusedWithItsLineSelected) {
    struct Case {
        int line;
        const char* text;
    } cases[] = {{0, "A & B"}, {1, "a,b"}, {3, "under_score"}};
    for (const Case& c : cases) {
        ScriptedOperator op;
        op.ExpectMessage("Invalid character in display string.").Caption("Display Test").Icon(MessageIcon::Error);
        TransportRig rig;
        Scanner scanner(rig.context);
        ASSERT_TRUE(scanner.Open(nullptr));
        DisplayTestDialog dialog(nullptr, scanner);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QString::number(2504 + c.line));
        edit->setText(c.text);
        QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.Running()) << c.text;
        EXPECT_TRUE(op.Done()) << c.text;
        // The whole text is left selected, so that typing replaces it.
        EXPECT_EQ(edit->selectedText(), QString(c.text));
    }
}

// The button follows the first line's text as it changes, without a click. It starts enabled
// because the dialog opens with that line filled.
TEST(DisplayRun, RunNeedsTheFirstLine) {
    ScriptedOperator op;
    TransportRig rig;
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    DisplayTestDialog dialog(nullptr, scanner);
    EXPECT_TRUE(dialog.RunButton()->isEnabled());
    dialog.findChild<QLineEdit*>("2504")->clear();
    EXPECT_FALSE(dialog.RunButton()->isEnabled());
    dialog.findChild<QLineEdit*>("2504")->setText("x");
    EXPECT_TRUE(dialog.RunButton()->isEnabled());
}

}  // namespace
