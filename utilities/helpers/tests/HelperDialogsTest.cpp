// The helper dialogs driven by hand against the virtual USB scanner and the real driver: what
// reaches each controller, what the dialog shows, and how runs end (stop, Escape, failure).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <algorithm>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "utilities/helpers/BedHelper.h"
#include "simulator/common/DemoDeckBuilder.h"
#include "utilities/helpers/tests/HelperTestSupport.h"
#include "utilities/helpers/ReadHeadHelper.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "winkit/ui/StringTable.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {

template <typename T = QPushButton>
T* Find(QWidget& d, const char* name) {
    T* w = d.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Check boxes and radio buttons take a click on their box (at the left), buttons anywhere.
void Click(QWidget& d, const char* name) {
    QWidget* w = Find<QWidget>(d, name);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

UtilitySettings SettingsFor(Model model, int readHeadType = 1, bool printer = true) {
    UtilitySettings s;
    s.model = model;
    s.readHeadType = readHeadType;
    s.transportPrinterInstalled = printer;
    return s;
}

std::vector<uint8_t> Values(const std::vector<USBWriteRecord>& writes) {
    std::vector<uint8_t> out;
    for (const auto& w : writes) out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    return out;
}

QString Text(unsigned id) { return QString::fromUtf8(StringTable::Load(id)); }

class Helpers : public ::testing::Test {
protected:
    void SetUp() override {
        HelperApp();
        RegisterUtilityStrings();
    }
};

// ---- Bed Helper: motor ----
struct MotorCase {
    const char* name;
    Model model;
    uint16_t reg;
    uint8_t run, stop;
};
void PrintTo(const MotorCase& c, std::ostream* os) { *os << c.name; }

class BedMotor : public Helpers, public ::testing::WithParamInterface<MotorCase> {};

TEST_P(BedMotor, RunWritesTheRunValueUntilStopThenTheStopValue) {
    const MotorCase& c = GetParam();
    SimulatedScanner4 scanner(c.model);
    BedHelperDialog d(nullptr, *scanner.driver, SettingsFor(c.model));
    d.show();
    Click(d, "run");
    EXPECT_EQ(Find(d, "run")->text(), "&Stop");
    for (const char* off : {"close", "feed", "feedContinuous", "bedStatus", "adValues"})
        EXPECT_FALSE(Find(d, off)->isEnabled()) << off;
    ASSERT_TRUE(WaitFor([&] { return scanner.RegisterWrites(0, c.reg).size() >= 2; }));
    Click(d, "run");  // "&Stop"
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && Find(d, "run")->text() == "&Run"; }));
    const std::vector<uint8_t> values = Values(scanner.RegisterWrites(0, c.reg));
    ASSERT_GE(values.size(), 3u);
    for (size_t i = 0; i + 1 < values.size(); ++i) EXPECT_EQ(values[i], c.run) << i;
    EXPECT_EQ(values.back(), c.stop);
    EXPECT_EQ(scanner.sim->Register(0, static_cast<uint8_t>(c.reg)), c.stop);
    EXPECT_TRUE(Find(d, "close")->isEnabled());
    // 10USB offers neither pre-pick nor folded, also after a run.
    EXPECT_EQ(Find<QCheckBox>(d, "prePick")->isEnabled(), c.model != ModelCorvan10);
    EXPECT_EQ(Find<QCheckBox>(d, "folded")->isEnabled(), c.model != ModelCorvan10);
}

INSTANTIATE_TEST_SUITE_P(Models, BedMotor,
                         ::testing::Values(MotorCase{"15USB", ModelCorvan15USB, 7, 0x00, 0x80},
                                           MotorCase{"21USB", ModelCorvan21USB, 7, 0x00, 0x80},
                                           MotorCase{"10USB", ModelCorvan10, 26, 0x80, 0x40}));

// Escape and the title bar's close while the motor runs do what "&Stop" does: the dialog stays
// until the run has ended (motor stopped), then goes.
TEST_F(Helpers, EscapeOrCloseDuringAMotorRunStopsItAndThenEndsTheDialog) {
    for (const bool byEscape : {true, false}) {
        SimulatedScanner4 scanner(ModelCorvan15USB);
        BedHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
        d.show();
        Click(d, "run");
        ASSERT_TRUE(WaitFor([&] { return scanner.RegisterWrites(0, 7).size() >= 1; }));
        if (byEscape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            d.close();
        EXPECT_TRUE(d.isVisible()) << "ended before its run";
        ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); })) << byEscape;
        EXPECT_FALSE(d.Busy());
        EXPECT_EQ(Values(scanner.RegisterWrites(0, 7)).back(), 0x80) << "motor stopped";
    }
}

// A run write the bed refuses: the motor is still told to stop, then the failure is shown.
TEST_F(Helpers, AFailedRunWriteStopsTheMotorAndShowsTheFailure) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    scanner.sim->SetRegister(0, 7, 0x00);                   // as if an earlier run had left it running
    scanner.sim->InjectLinkFault(0, USBLinkFault::Nak, 4);  // the first register write command
    ScriptedOperator op;
    op.ExpectMessage(Text(Msg::UnexpectedError)).Caption("Bed Helper").Icon(MessageIcon::Error);
    BedHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
    d.show();
    Click(d, "run");
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && Find(d, "run")->text() == "&Run"; }));
    EXPECT_EQ(op.Count(DialogKind::Message), 1) << op.Describe().toStdString();
    EXPECT_EQ(Values(scanner.RegisterWrites(0, 7)), std::vector<uint8_t>{0x80});
    EXPECT_EQ(scanner.sim->Register(0, 7), 0x80);
}

// ---- Bed Helper: feed ----
TEST_F(Helpers, FeedContinuousWithPrintAndFoldedPrintsEverySheetAndStacksItInTheMainStacker) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    scanner.sim->Deck().Set(MakeVariedThicknessDeck(20, 4));
    BedHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
    d.show();
    Click(d, "print");
    Click(d, "folded");
    Click(d, "prePick");
    Click(d, "feedContinuous");
    EXPECT_FALSE(Find(d, "run")->isEnabled());
    EXPECT_FALSE(Find(d, "feed")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(d, "print")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return scanner.sim->Log().stacked.size() >= 2; }));
    Click(d, "feedContinuous");  // "&Stop"
    ASSERT_TRUE(WaitFor([&] { return !d.Busy(); }));
    // The driver does not wait for the printer: its last line may still be on the way.
    EXPECT_TRUE(WaitFor([&] {
        const SimulatorLog l = scanner.sim->Log();
        return l.printed.size() >= l.stacked.size();
    }));
    const SimulatorLog log = scanner.sim->Log();
    ASSERT_GE(log.stacked.size(), 2u);
    EXPECT_EQ(log.stacked, std::vector<int>(log.stacked.size(), 1));
    EXPECT_EQ(log.printed, std::vector<std::string>(log.stacked.size(), FeedTestLine()));
    const std::vector<uint8_t> bed = scanner.sim->Commands(0);
    const auto folded = std::find(bed.begin(), bed.end(), 0x1A);
    const auto firstFeed = std::find(bed.begin(), bed.end(), 0x14);
    EXPECT_TRUE(folded < firstFeed) << "folded command before feeding";
    EXPECT_EQ(std::count(bed.begin(), bed.end(), 0x13), 0) << "every feed with pre-pick";
    EXPECT_EQ(Find(d, "feedContinuous")->text(), "Feed C&ontinuous");
}

// A single feed runs on the worker, so the window keeps drawing meanwhile: every control waits for
// its completion, and "&Feed" keeps its caption.
TEST_F(Helpers, SingleFeedOn10USBSendsNoFoldedCommand) {
    SimulatedScanner4 scanner(ModelCorvan10);
    scanner.sim->Deck().Set(MakeVariedThicknessDeck(3, 4));
    scanner.sim->SetFeedInterval(150);
    ScriptedOperator op;
    BedHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan10, 1, false));
    d.show();
    EXPECT_FALSE(Find<QCheckBox>(d, "print")->isEnabled()) << "no transport printer";
    Click(d, "feed");
    EXPECT_TRUE(d.Busy());
    for (const char* name : {"feed", "feedContinuous", "run", "bedStatus", "close"})
        EXPECT_FALSE(Find(d, name)->isEnabled()) << name;
    EXPECT_EQ(Find(d, "feed")->text(), "&Feed");
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && Find(d, "feed")->isEnabled(); }));
    EXPECT_TRUE(Find(d, "close")->isEnabled());
    EXPECT_EQ(scanner.sim->Log().stacked, std::vector<int>{1});
    const std::vector<uint8_t> bed = scanner.sim->Commands(0);
    EXPECT_EQ(std::count(bed.begin(), bed.end(), 0x19) + std::count(bed.begin(), bed.end(), 0x1A), 0);
    EXPECT_FALSE(Find<QCheckBox>(d, "prePick")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(d, "folded")->isEnabled());
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
}

// ---- The displays ----
// 21USB: the solenoid register is written in the first cycle and then only on a change of the
// box; a changed register shows; closing turns the solenoid off.
TEST_F(Helpers, AdDisplayOn21USBWritesTheSolenoidOnlyOnChangeAndShowsNewValues) {
    SimulatedScanner4 scanner(ModelCorvan21USB);
    ScriptedOperator op;
    op.ExpectDialog("ADVALUES").Do([&](QDialog& d) {
        auto* values = Find<QLabel>(d, "values");
        ASSERT_TRUE(WaitFor([&] { return values->text() == "80 40 08"; }));
        QTest::qWait(200);  // many cycles
        EXPECT_EQ(Values(scanner.RegisterWrites(0, RegSolenoid)), std::vector<uint8_t>{0});
        Click(d, "solenoid");
        ASSERT_TRUE(WaitFor([&] { return scanner.RegisterWrites(0, RegSolenoid).size() == 2; }));
        scanner.sim->SetRegister(0, 136, 0x81);
        EXPECT_TRUE(WaitFor([&] { return values->text() == "81 40 08"; }));
        // The chart stands beside the values and writes the same newest values.
        auto* chart = d.findChild<AdStripChart*>("adChart");
        ASSERT_NE(chart, nullptr);
        const QRect valuesAt(values->mapTo(&d, QPoint(0, 0)), values->size());
        const QRect chartAt(chart->mapTo(&d, QPoint(0, 0)), chart->size());
        EXPECT_GE(chartAt.left(), valuesAt.right()) << "beside, not under";
        EXPECT_LT(chartAt.top(), valuesAt.bottom());
        chart->Picture();
        std::vector<QString> latest;
        for (const ChartText& t : chart->Drawn().at(0).latest) latest.push_back(t.text);
        std::sort(latest.begin(), latest.end());
        EXPECT_EQ(latest, (std::vector<QString>{"08", "40", "81"})) << "written as the display writes them";
        Click(d, "close");
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    RunAdValuesDisplay(nullptr, *scanner.driver, ModelCorvan21USB);
    EXPECT_EQ(Values(scanner.RegisterWrites(0, RegSolenoid)), (std::vector<uint8_t>{0, 2, 0}));
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
}

TEST_F(Helpers, AdDisplayOn15USBWritesTheSolenoidEveryCycle) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    AdValuesDialog d(nullptr, *scanner.driver, ModelCorvan15USB);
    d.show();
    EXPECT_TRUE(WaitFor([&] { return scanner.RegisterWrites(0, RegSolenoid).size() >= 5; }));
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.Failure().id, 0u);
}

// Input, output and thickness as the display shows them.
std::array<int, 3> AdReadings(const QString& text) {
    const QStringList parts = text.split(' ');
    std::array<int, 3> out{-1, -1, -1};
    for (int i = 0; i < 3 && i < parts.size(); ++i) out[i] = parts[i].toInt(nullptr, 16);
    return out;
}

// The readings move with the bed: the thickness roller swings when its solenoid pulls and comes
// to rest again; a sheet held in the path shades both sensors and lifts the roller; once it is
// fed out the readings are those of the empty bed.
TEST_F(Helpers, AdValuesFollowTheSolenoidAndASheetInThePath) {
    for (const Model model : {ModelCorvan15USB, ModelCorvan21USB}) {
        SCOPED_TRACE(static_cast<int>(model));
        SimulatedScanner4 scanner(model);
        SimulatedSheet sheet;
        sheet.record.thickness = 5;
        sheet.fault = SheetFault::Jam;
        scanner.sim->Deck().Set({sheet});
        std::array<int, 3> rest{};
        {
            AdValuesDialog d(nullptr, *scanner.driver, model);
            d.show();
            auto* values = Find<QLabel>(d, "values");
            ASSERT_TRUE(WaitFor([&] { return !values->text().isEmpty(); }));
            rest = AdReadings(values->text());
            Click(d, "solenoid");
            EXPECT_TRUE(WaitFor([&] { return AdReadings(values->text())[2] != rest[2]; })) << "the roller swings";
            EXPECT_TRUE(WaitFor([&] { return AdReadings(values->text()) == rest; })) << "and comes to rest";
            QTest::keyClick(&d, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        }
        scanner.driver->SetReady(true);
        EXPECT_THROW(scanner.driver->ReadSheet(nullptr, 1, true), OMRScanner::CommandJamError);
        {
            AdValuesDialog d(nullptr, *scanner.driver, model);
            d.show();
            auto* values = Find<QLabel>(d, "values");
            EXPECT_TRUE(WaitFor([&] {
                const auto now = AdReadings(values->text());
                return now[0] < rest[0] && now[1] < rest[1] && now[2] > rest[2];
            })) << values->text().toStdString();
            QTest::keyClick(&d, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        }
        scanner.driver->FlushTransport(1);
        {
            AdValuesDialog d(nullptr, *scanner.driver, model);
            d.show();
            auto* values = Find<QLabel>(d, "values");
            EXPECT_TRUE(WaitFor([&] { return AdReadings(values->text()) == rest; })) << values->text().toStdString();
            QTest::keyClick(&d, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        }
    }
}

// "&Feed" in the A/D display: the readings are answered while the sheet moves, so the values
// shade and lift as it passes and are those of the empty bed again once it is stacked.
TEST_F(Helpers, AdDisplayFeedShowsTheReadingsMoveAsTheSheetPasses) {
    SimulatedScanner4 scanner(ModelCorvan21USB);
    SimulatedSheet sheet;
    sheet.record.thickness = 5;
    scanner.sim->Deck().Set({sheet});
    scanner.sim->SetFeedInterval(300);
    scanner.sim->SetFeedStepped(true);  // the sheet stays at the entry until the display showed it
    AdValuesDialog d(nullptr, *scanner.driver, ModelCorvan21USB);
    d.show();
    auto* values = Find<QLabel>(d, "values");
    auto* feed = Find(d, "feed");
    ASSERT_TRUE(WaitFor([&] { return !values->text().isEmpty() && feed->isEnabled(); }));
    const std::array<int, 3> rest = AdReadings(values->text());
    Click(d, "feed");
    std::array<int, 3> passing{};
    bool movedOn = false;  // a reading taken as the sheet leaves may be partly of the empty bed
    EXPECT_TRUE(WaitFor([&] {
        const auto now = AdReadings(values->text());
        if (!movedOn && now[0] < rest[0]) passing = now;
        if (passing[0] != 0 && scanner.sim->AwaitFeedStep(0)) {
            movedOn = true;
            scanner.sim->StepFeed(5000);
        }
        return passing[0] != 0 && feed->isEnabled();
    }));
    EXPECT_LT(passing[1], rest[1]) << "the output sensor shaded";
    EXPECT_EQ(passing[2], rest[2] + 4 * 5) << "the roller lifted by the sheet's mils";
    EXPECT_EQ(AdReadings(values->text()), rest) << "the empty bed again";
    EXPECT_EQ(scanner.sim->Log().stacked, std::vector<int>{1});
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.Failure().id, 0u);
}

// A bed that goes away: the display ends with one message, captioned with the error's text.
TEST_F(Helpers, AFailingDisplayEndsWithOneMessageCaptionedWithTheErrorText) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    ScriptedOperator op;
    op.ExpectDialog("BEDSTATUS").Do([&](QDialog& d) {
        ASSERT_TRUE(WaitFor([&] { return Find<QListWidget>(d, "list")->count() == 1; }));
        scanner.sim->Unplug(0);
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    // A vanished line is a system error: message 1, the error's own text in the caption.
    op.ExpectMessage(Text(Msg::UnexpectedError)).Icon(MessageIcon::Error);
    RunBedStatusDisplay(nullptr, *scanner.driver, ModelCorvan15USB);
    ASSERT_EQ(op.Count(DialogKind::Message), 1) << op.Describe().toStdString();
    EXPECT_TRUE(op.Record().back().caption.startsWith("Display Bed Status - ")) << op.Describe().toStdString();
    EXPECT_GT(op.Record().back().caption.size(), QString("Display Bed Status - ").size());
}

// An unchanged status gives one line; a change adds one, selected, and fills its bit.
TEST_F(Helpers, BedStatusListsOnlyChanges) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    scanner.sim->Deck().Set(MakeVariedThicknessDeck(2, 4));
    BedStatusDialog d(nullptr, *scanner.driver, ModelCorvan15USB);
    d.show();
    auto* list = Find<QListWidget>(d, "list");
    ASSERT_TRUE(WaitFor([&] { return list->count() == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(list->count(), 1);
    scanner.sim->Deck().Set({});
    ASSERT_TRUE(WaitFor([&] { return list->count() == 2; }));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(0)->text().split(' ').at(2).toUInt(nullptr, 16) & 1, 0u);
    EXPECT_EQ(list->item(1)->text().split(' ').at(2).toUInt(nullptr, 16) & 1, 1u) << "hopper empty";
    d.close();
    EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
}

// Which sheet sensors a listed status line shows: E entry (byte 4 bit 4), H heads (5), X exit (6),
// S a sheet at the stacking position (byte 7 bit 0), "-" none.
std::string SensorsOf(const QString& line) {
    const QStringList b = line.split(' ');
    if (b.size() != 10) return "?";
    const auto bit = [&](int i, unsigned mask) { return (b[i].toUInt(nullptr, 16) & mask) != 0; };
    std::string out;
    if (bit(4, 0x10)) out += 'E';
    if (bit(5, 0x10)) out += 'H';
    if (bit(6, 0x10)) out += 'X';
    if (bit(7, 0x01)) out += 'S';
    return out.empty() ? "-" : out;
}

// "&Feed" in the bed status display, opened from the Bed Helper: the poll goes on while the sheet
// moves, so the list follows it through the path to the stacking position; the display then stacks
// it with the Bed Helper's choices (pre-pick ticked there) and the list settles. With the hopper
// empty a feed only adds the line that says so, and the button comes back. On both interface
// boards (an end byte or a break ends each operation).
class BedStatusFeed : public Helpers, public ::testing::WithParamInterface<bool> {};

TEST_P(BedStatusFeed, ListsTheSheetOnItsWayThroughThePathThenSettles) {
    SimulatedScanner4 scanner(ModelCorvan15USB, GetParam());
    SimulatedSheet sheet;
    sheet.record.thickness = 6;
    scanner.sim->Deck().Set({sheet});
    scanner.sim->SetFeedInterval(300);
    scanner.sim->SetFeedStepped(true);  // each place holds until the list has shown it
    BedHelperDialog helper(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
    helper.show();
    Click(helper, "prePick");
    ScriptedOperator op;
    std::vector<QString> lines;
    bool disabledWhileMoving = false;
    op.ExpectDialog("BEDSTATUS").Do([&](QDialog& d) {
        auto* list = Find<QListWidget>(d, "list");
        auto* feed = Find(d, "feed");
        ASSERT_TRUE(WaitFor([&] { return list->count() == 1 && feed->isEnabled(); }));
        Click(d, "feed");
        std::string shown = SensorsOf(list->item(list->count() - 1)->text());
        ASSERT_TRUE(WaitFor([&] {
            const std::string now = SensorsOf(list->item(list->count() - 1)->text());
            if (now == "E") disabledWhileMoving = !feed->isEnabled();
            if (now != shown && scanner.sim->AwaitFeedStep(0)) {
                shown = now;
                scanner.sim->StepFeed(5000);
            }
            return feed->isEnabled();
        }));
        const int settled = list->count();
        QTest::qWait(200);
        EXPECT_EQ(list->count(), settled) << "nothing changes once the sheet is stacked";
        scanner.sim->Deck().Set({});
        Click(d, "feed");
        ASSERT_TRUE(WaitFor([&] { return feed->isEnabled() && list->count() > settled; }));
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text());
        EXPECT_EQ(list->currentRow(), list->count() - 1);
        Click(d, "close");
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    Click(helper, "bedStatus");
    ASSERT_FALSE(lines.empty()) << op.Describe().toStdString();
    std::vector<std::string> places;
    for (const QString& l : lines)
        if (places.empty() || places.back() != SensorsOf(l)) places.push_back(SensorsOf(l));
    EXPECT_EQ(places, (std::vector<std::string>{"-", "E", "EH", "H", "X", "S", "-"}));
    EXPECT_TRUE(disabledWhileMoving) << "\"&Feed\" waits for the sheet";
    EXPECT_EQ(lines.back().split(' ').at(9), "06") << "the last sheet's thickness";
    EXPECT_EQ(lines.back().split(' ').at(0).toUInt(nullptr, 16) & 0x02, 0x02u) << "hopper empty";
    EXPECT_EQ(scanner.sim->Log().stacked, std::vector<int>{1});
    const std::vector<uint8_t> bed = scanner.sim->Commands(0);
    EXPECT_EQ(std::count(bed.begin(), bed.end(), 0x14), 2) << "both feeds with the Bed Helper's pre-pick";
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Boards, BedStatusFeed, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "NZeb" : "Earlier"; });

// The display's feed without the window: how each feed ends. A sheet that jams stays under the
// heads and is not stacked (byte 0 says jam); the next feed readies the scanner, which the
// operator does once he has cleared the jam and laid the sheet back on the hopper, so it feeds
// that sheet again and stacks it; a sheet already waiting at the stacking position when a feed
// starts is stacked first, so the feed ends with its own sheet.
TEST_F(Helpers, BedStatusFeedEndsOnAJamAndStacksOnlyASheetThatArrived) {
    SimulatedScanner4 scanner(ModelCorvan21USB);
    scanner.sim->Deck().Set(MakeVariedThicknessDeck(3, 4));
    scanner.sim->Deck().FaultNext(SheetFault::Jam);
    FeedOptions options;
    BedStatusPoller poller(*scanner.driver, ModelCorvan21USB, &options);
    // Feeds once and polls until the feed is over; the status it ended with.
    const auto feedOnce = [&] {
        std::optional<BedStatusReport> r = poller.Cycle(true);
        EXPECT_TRUE(r && r->feeding);
        BedStatusReport last = *r;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::atomic<bool> running{last.feeding};
        PollWhile(running, PollFloor, [&] {  // the display's own pace
            if (auto next = poller.Cycle()) last = *next;
            if (!last.feeding || std::chrono::steady_clock::now() >= until) running.store(false);
        });
        EXPECT_FALSE(last.feeding);
        return last.status;
    };
    BedStatus s = feedOnce();
    EXPECT_EQ(s[0] & 0x08, 0x08) << "jam";
    EXPECT_EQ(s[5] & 0x10, 0x10) << "the sheet stays under the heads";
    EXPECT_TRUE(scanner.sim->Log().stacked.empty());
    s = feedOnce();
    EXPECT_EQ(s[0], 0x00);
    EXPECT_EQ(scanner.sim->Log().stacked, std::vector<int>{1}) << "the jammed sheet, fed again";
    EXPECT_EQ(scanner.sim->Deck().Size(), 2u);
    // A sheet left at the stacking position (fed by hand, not stacked) goes first.
    scanner.driver->GetController(0)->SendCommand(CommandFeed, false);
    scanner.driver->GetController(0)->WaitEndOfOperation(FeedEndWaitMs);
    ASSERT_TRUE(poller.Cycle().has_value());
    feedOnce();
    EXPECT_EQ(scanner.sim->Log().stacked, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(scanner.sim->Deck().Size(), 0u);
}

// ---- Read Head Helper ----
TEST_F(Helpers, SetGainClearsTheHighNibblesAndShowsTheGainRead) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    for (int head : {1, 2})
        for (int i = 0; i < 48; ++i)
            scanner.sim->SetRegister(head, static_cast<uint8_t>(i), static_cast<uint8_t>(0x30 + i % 16));
    ReadHeadHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
    d.show();
    Click(d, "setGain");
    GainValues expected;
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(scanner.sim->Register(1, static_cast<uint8_t>(i)), i % 16) << i;
        EXPECT_EQ(scanner.sim->Register(2, static_cast<uint8_t>(i)), i % 16) << i;
        expected.top[i] = expected.bottom[i] = static_cast<uint8_t>(i % 16);
    }
    EXPECT_EQ(d.Text().toStdString(), GainText(expected));
}

// ".200 LR": the chosen scan mode's command; other heads: the mode group is off and every scan
// keeps all (36).
TEST_F(Helpers, ScanModeCommandFollowsTheRadioButtonOnlyWithTheLineReadHead) {
    struct Case {
        int readHeadType;
        uint8_t command;
    };
    for (const Case c : {Case{4, 46}, Case{2, 36}}) {
        SimulatedScanner4 scanner(ModelCorvan15USB);
        ReadHeadHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB, c.readHeadType));
        d.show();
        auto* darkest = Find<QRadioButton>(d, "keepDarkest");
        EXPECT_EQ(darkest->isEnabled(), c.readHeadType == 4);
        if (darkest->isEnabled()) Click(d, "keepDarkest");
        Click(d, "scan");
        for (int head : {1, 2}) {
            const std::vector<uint8_t> commands = scanner.sim->Commands(head);
            ASSERT_GE(commands.size(), 2u);
            EXPECT_EQ(commands[commands.size() - 2], c.command) << c.readHeadType;
            EXPECT_EQ(commands.back(), 37);
        }
        EXPECT_TRUE(d.Text().startsWith("\n                         Top\n"));
    }
}

// The digit lines of a scan's text, in order (top cells high, low, packed, then the bottom's),
// each as its 48 digit values; the ruler lines are left out.
std::vector<std::vector<int>> DigitLines(const QString& text) {
    const QStringList ruler = QString::fromStdString(CellRuler()).split('\n');
    std::vector<std::vector<int>> out;
    for (const QString& line : text.split('\n')) {
        if (ruler.contains(line) || line.size() != 54) continue;
        std::vector<int> digits;
        for (QChar ch : line)
            if (ch != ' ') digits.push_back(QString(ch).toInt(nullptr, 16));
        out.push_back(digits);
    }
    return out;
}

std::vector<int> RowLevels(const SheetSide& side, int row) {
    return std::vector<int>(side.rows[row], side.rows[row] + SheetSide::RowBytes);
}

// The heads see the sheet in the hopper, one row further at each scan; with no sheet a test
// pattern that moves. In every model and scan mode.
TEST_F(Helpers, ScansShowTheSheetUnderTheHeadsOrAMovingTestPattern) {
    struct Case {
        const char* name;
        Model model;
        int readHeadType;
        const char* mode;  // radio button to pick, or none
        bool sheet;
    };
    SimulatedSheet sheet;
    for (int side : {SheetRecord::Front, SheetRecord::Back}) {
        SheetSide& s = sheet.record.Side(side);
        s.tmCount = 5;
        for (int r = 0; r < 5; ++r)
            for (int i = 0; i < SheetSide::RowBytes; ++i)
                s.rows[r][i] = static_cast<uint8_t>(side == SheetRecord::Front ? (i + 3 * r) % 16 : (7 * i + r) % 16);
    }
    for (const Case c : {Case{"15USB sheet", ModelCorvan15USB, 1, nullptr, true},
                         Case{"21USB LR lightest sheet", ModelCorvan21USB, 4, "keepLightest", true},
                         Case{"15USB empty", ModelCorvan15USB, 1, nullptr, false},
                         Case{"10USB empty", ModelCorvan10, 2, nullptr, false},
                         Case{"21USB LR dark scan empty", ModelCorvan21USB, 4, "darkScan", false}}) {
        SCOPED_TRACE(c.name);
        SimulatedScanner4 scanner(c.model);
        if (c.sheet) scanner.sim->Deck().Set({sheet});
        ReadHeadHelperDialog d(nullptr, *scanner.driver, SettingsFor(c.model, c.readHeadType));
        d.show();
        if (c.mode) Click(d, c.mode);
        std::vector<std::vector<std::vector<int>>> scans;
        for (int k = 0; k < 3; ++k) {
            Click(d, "scan");
            scans.push_back(DigitLines(d.Text()));
            ASSERT_EQ(scans.back().size(), 6u) << d.Text().toStdString();
        }
        for (size_t k = 0; k < scans.size(); ++k) {
            for (const auto& line : scans[k])
                EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](int v) { return v != 0; })) << "scan " << k;
            if (k > 0) {
                EXPECT_NE(scans[k], scans[k - 1]) << "the view moves between scans";
            }
            if (!c.sheet) continue;
            // The levels of the row under each head: the low digits of the cells, the packed line.
            EXPECT_EQ(scans[k][1], RowLevels(sheet.record.Side(SheetRecord::Front), static_cast<int>(k)));
            EXPECT_EQ(scans[k][4], RowLevels(sheet.record.Side(SheetRecord::Back), static_cast<int>(k)));
            EXPECT_EQ(scans[k][2], scans[k][0]) << "packed: each cell's high digit";
            EXPECT_EQ(scans[k][5], scans[k][3]);
        }
        if (!c.sheet) {
            EXPECT_NE(scans[0][1], scans[0][4]) << "each head its own pattern";
        }
    }
}

TEST_F(Helpers, EscapeDuringAContinuousScanStopsItThenEndsTheDialog) {
    SimulatedScanner4 scanner(ModelCorvan21USB);
    ReadHeadHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan21USB));
    d.show();
    Click(d, "scanContinuous");
    EXPECT_EQ(Find(d, "scanContinuous")->text(), "&Stop");
    EXPECT_FALSE(Find(d, "close")->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<uint8_t> bottom = scanner.sim->Commands(2);
        return std::count(bottom.begin(), bottom.end(), 37) >= 3;
    }));
    QTest::keyClick(&d, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    EXPECT_FALSE(d.Busy());
    EXPECT_FALSE(d.Text().isEmpty());
}

// A failing head: one message, and the "&Read Gain" after "S&et Gain" is skipped.
TEST_F(Helpers, AFailedGainActionShowsOneMessageAndSkipsTheReadGain) {
    SimulatedScanner4 scanner(ModelCorvan15USB);
    scanner.sim->Unplug(2);
    ScriptedOperator op;
    op.ExpectMessage(Text(Msg::UnexpectedError)).Caption("Read Head Helper").Icon(MessageIcon::Error);
    ReadHeadHelperDialog d(nullptr, *scanner.driver, SettingsFor(ModelCorvan15USB));
    d.show();
    Click(d, "setGain");
    EXPECT_EQ(op.Count(DialogKind::Message), 1) << op.Describe().toStdString();
    EXPECT_TRUE(d.Text().isEmpty());
}

// ---- The menu operation ----
// "&Bed..." on the simulator: its connection, a motor run ended by Escape (the dialog goes once
// the motor is stopped), a display opened from its button, then the connection closes.
TEST_F(Helpers, BedHelperOperationRunsOnItsOwnConnection) {
    SimulatedScanner4 scanner(ModelCorvan21USB, true, false);
    UtilityContext context;
    context.settings = SettingsFor(ModelCorvan21USB);
    context.settings.port = SimulatedScanner4::FirstPort;
    context.createDriver = [&](Model) { return scanner.driver.get(); };
    ScriptedOperator op;
    op.ExpectDialog("BEDHELPER").Do([&](QDialog& d) {
        Click(d, "adValues");
        Click(d, "run");
        ASSERT_TRUE(WaitFor([&] { return scanner.RegisterWrites(0, 7).size() >= 2; }));
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    op.ExpectDialog("ADVALUES").Do([&](QDialog& d) {
        EXPECT_TRUE(WaitFor([&] { return !Find<QLabel>(d, "values")->text().isEmpty(); }));
        Click(d, "close");
        EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    });
    EXPECT_TRUE(BedHelper(context, 0, false));
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
    EXPECT_EQ(Values(scanner.RegisterWrites(0, 7)).back(), 0x80);
    EXPECT_EQ(Values(scanner.RegisterWrites(0, RegSolenoid)).back(), 0) << "solenoid off after the display";
}

// ---- Opening ----
// Opening failures of "Bed Helper": device open names the device, any other driver error is
// shown with its own text.
TEST_F(Helpers, BedHelperOpeningFailuresUseItsTable) {
    for (const bool deviceOpen : {true, false}) {
        ServiceRecordingDriver driver;
        driver.onOpen = [deviceOpen] {
            if (deviceOpen) throw OMRScanner::DeviceOpenError("/dev/ttyUSB7");
            throw OMRScanner::ProtocolNAKError("virtual:bed");
        };
        UtilityContext context;
        context.settings = SettingsFor(ModelCorvan15USB);
        context.createDriver = [&](Model) { return static_cast<OMRScanner*>(&driver); };
        ScriptedOperator op;
        if (deviceOpen)
            op.ExpectMessage().TextContains("/dev/ttyUSB7").Caption("Bed Helper").Icon(MessageIcon::Error);
        else
            op.ExpectMessage(QString::fromUtf8(OMRScanner::ProtocolNAKError("virtual:bed").message))
                .Caption("Bed Helper")
                .Icon(MessageIcon::Error);
        EXPECT_FALSE(BedHelper(context, 0, false));
        EXPECT_EQ(op.Count(DialogKind::Message), 1) << op.Describe().toStdString();
    }
}

}  // namespace
