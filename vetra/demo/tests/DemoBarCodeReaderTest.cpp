// The simulated scanner's bar code reader, chosen in the "Simulator" menu as the decks are: the
// kinds each model's protocol can report, and the bar code decks run through Vetra's real bar code
// procedures on an RS-232 scanner, counted against what the sheets carry.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "markhub/OMRFactory.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/app/CommandTable.h"
#include "vetra/app/MainWindow.h"
#include "vetra/core/Scanner.h"
#include "vetra/demo/DemoSimulator.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

QString Text(QDialog& d, int id) {
    auto* label = d.findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QString("?");
}

QString Title(QDialog& d, int id) {
    auto* group = d.findChild<QGroupBox*>(QString::number(id));
    return group ? group->title() : QString("?");
}

// A rate as the QA shows it: tenths of a percent, rounded.
QString Rate(unsigned count, unsigned divisor) {
    const unsigned tenths = (count * 10000 / divisor + 5) / 10;
    return QString("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

class DemoBarCodeReader : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        context.configuration = &config;
        context.factory = &factory;
        // The runs end at the empty hopper: the operator aborts the "Scanning Error" it brings.
        demo.refillDelayMs = 0;
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    // The model with a bar code reader configured, on its simulated scanner, unpaced.
    void Attach(int model) {
        config.Record().model = model;
        config.CurrentModelSettings().optionalReader = 1;
        ASSERT_TRUE(demo.Attach());
        demo.SetPaced(false);
    }
    // The "Bar Code Reader" popup as it shows.
    QMenu* ReaderMenu(MainWindow& window) {
        QMenu* menu = window.findChild<QMenu*>("barcodereader");
        if (menu) Q_EMIT menu->aboutToShow();
        return menu;
    }
    QAction* Item(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // What the driver reports on opening the simulated scanner.
    int ReaderOption() {
        Scanner scanner(context);
        if (!scanner.Open(nullptr)) return -1;
        return scanner.GetReaderOption();
    }

    Configuration config;
    OMRFactory factory;
    ProcedureContext context;
    DemoSimulator demo{config};
    ScriptedOperator op;
};

const QString KindItems[] = {"BCR-I (&1)", "BCR-II (&2)", "BCR-III (&3)"};

}  // namespace

// Each family's simulated scanner offers the reader kinds its status can name: the series-8
// scanners the BCR-I and BCR-II, the Lucen and series-2 scanners the BCR-II, the USB scanners all
// three. A kind it cannot name is greyed and the line below the kinds says which it can; the kind
// fitted is ticked, and choosing another fits it at once.
TEST_F(DemoBarCodeReader, TheMenuOffersTheKindsTheModelsProtocolCarries) {
    const struct {
        int model;
        std::vector<bool> enabled;  // BCR-I, BCR-II, BCR-III
        int ticked;                 // index into the three, after choosing BCR-I
        const char* carried;        // the line below the kinds
    } cases[] = {
        {ModelCorvanLucen4,
         {false, true, false},
         1,
         "Corvan Lucen 4 (RS-232) carries a BCR-II (reported in its status)"},
        {ModelCorvan3, {false, true, false}, 1, "Corvan 3 carries a BCR-II (reported in its status)"},
        {ModelCorvan6, {true, true, false}, 0, "Corvan 5/6 carries a BCR-I or BCR-II (reported in its status)"},
        {ModelCorvan8, {true, true, false}, 0, "Corvan 7/8 carries a BCR-I or BCR-II (reported in its status)"},
        {ModelCorvan15USB, {true, true, true}, 0, "Corvan 15/16 (USB) carries a BCR-I, BCR-II or BCR-III (on COM1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        demo.barCodeReaderKind = 1;
        Attach(c.model);
        MainWindow window(context, &demo);
        QMenu* readers = ReaderMenu(window);
        ASSERT_NE(nullptr, readers);
        for (int i = 0; i < 3; ++i) {
            QAction* item = Item(readers, KindItems[i]);
            ASSERT_NE(nullptr, item) << KindItems[i].toStdString();
            EXPECT_EQ(item->isEnabled(), c.enabled[static_cast<size_t>(i)]) << KindItems[i].toStdString();
            EXPECT_EQ(item->isChecked(), i == c.ticked) << KindItems[i].toStdString();
        }
        const QAction* line = readers->actions().back();
        EXPECT_FALSE(line->isEnabled());
        EXPECT_EQ(line->text().toStdString(), c.carried);
        if (IsUSBModel(c.model)) continue;  // the USB reader's detection: ReaderWholeRunUSB
        EXPECT_EQ(ReaderOption(), c.ticked == 0 ? 1 : 2);
        Item(readers, "BCR-II (&2)")->trigger();
        EXPECT_EQ(ReaderOption(), 2) << "the new reader is fitted at once";
        ReaderMenu(window);
        EXPECT_TRUE(Item(readers, "BCR-II (&2)")->isChecked());
    }
    op.Verify();
}

namespace {

// What a QA run showed.
struct QAShown {
    QString readerType, position, scanned, total;
    QString titles[2];
    std::vector<QString> good, bad;
};

}  // namespace

// The BCR-I and BCR-II decks on a Corvan 7/8 (RS-232), reader and deck chosen in the "Simulator"
// menu: "Bar Code Reader Test..." names the reader and shows its data in the kind's form, and
// "Bar Code Reader QA..." at the position it starts with counts every label as the sheets carry
// it; the two-channel reader's counts are those the same sheets give read beside a USB scanner.
TEST_F(DemoBarCodeReader, TheBarCodeDecksRunThroughTheReaderProceduresOnAnRS232Scanner) {
    const struct {
        int kind;
        QString item, deck, name, position;
    } cases[] = {
        // The QA keeps its form position for the program run: the BCR-II's "25" is none of the
        // BCR-I's, so the BCR-I's run starts at its own first position again.
        {SimBCR2, "BCR-II (&2)", "Bar Code Sheets, BCR-II (&2)", "BCR-II", "25"},
        {SimBCR1, "BCR-I (&1)", "Bar Code Sheets, BCR-I (&1)", "BCR-I", "30"},
    };
    // One QA run on whatever scanner is attached, the deck chosen in the menu.
    const auto runQA = [&](MainWindow& window, const QString& deck, bool positions) {
        QMenu* decks = window.findChild<QMenu*>("loaddeck");
        Item(decks, deck)->trigger();
        QAShown shown;
        op.ExpectDialog("BARCODEREADERQASETUP").Do([&](QDialog& d) {
            shown.readerType = Text(d, 3900);
            shown.position = d.findChild<QComboBox*>("3901")->currentText();
            d.findChild<QPushButton*>("1")->click();
        });
        op.ExpectDialog("BARCODEREADERQAPROGRESS")
            .Do([&](QDialog& d) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
                shown.scanned = Text(d, 4021);
                shown.total = Text(d, 4022);
                shown.titles[0] = Title(d, 4001);
                shown.titles[1] = Title(d, 4014);
                for (int k = 0; k < 6; ++k) {
                    shown.good.push_back(Text(d, 4029 + k));
                    shown.bad.push_back(Text(d, 4035 + k));
                }
            })
            .Within(60000);
        if (positions) op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Result(QDialog::Rejected);
        op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
        RunBarCodeReaderQA(context);
        op.Verify();
        return shown;
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Attach(ModelCorvan8);
        MainWindow window(context, &demo);
        context.parent = &window;
        Item(ReaderMenu(window), c.item)->trigger();
        QMenu* decks = window.findChild<QMenu*>("loaddeck");
        ASSERT_NE(nullptr, decks);
        Item(decks, c.deck)->trigger();
        ASSERT_EQ(demo.LoadedDeck(), c.deck.toStdString());
        const std::vector<SimulatedSheet> sheets =
            DeckCatalogue::Find(demo.LoadedDeck())->build(demo.CurrentDeckSetting());
        const std::vector<std::string> labels = PrintedLabels(c.kind, c.position.toStdString());
        const auto fields = [&](size_t sheet) { return sheets[sheet].record.OptionFields(); };
        const auto has = [](const std::vector<std::string>& f, const auto& match) {
            return std::any_of(f.begin(), f.end(), match);
        };

        // The test shows the first sheet in the kind's form.
        op.ExpectDialog("BARCODEREADERTESTSETUP").Do([&](QDialog& d) {
            EXPECT_EQ(Text(d, 3500), c.name);
            d.findChild<QPushButton*>("1")->click();
        });
        op.ExpectDialog("BARCODEREADERTESTPROGRESS")
            .Do([&](QDialog& d) {
                EXPECT_EQ(Title(d, 3600), c.name);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Text(d, 3602).isEmpty(); }, 20000));
                if (c.kind == SimBCR1) {
                    EXPECT_EQ(Title(d, 3601), "Channel 1 Label Data");
                    EXPECT_EQ(Title(d, 3614), "Channel 2 Label Data");
                    EXPECT_EQ(Text(d, 3602).toStdString(), labels[0]);
                    EXPECT_EQ(Text(d, 3615).toStdString(), labels[0]) << "the second channel";
                } else {
                    EXPECT_EQ(Title(d, 3601), "Label Data/Position");
                    EXPECT_EQ(Text(d, 3602).toStdString(), labels[0]);
                    auto* position = d.findChild<QLabel*>("3608");
                    ASSERT_NE(nullptr, position);
                    EXPECT_FALSE(position->isHidden());
                    EXPECT_GE(position->text().toUInt(), 100u) << position->text().toStdString();
                }
                d.findChild<QPushButton*>("2")->click();
            })
            .Within(60000);
        op.ExpectDialog("BARCODEREADERTESTSETUP").Result(QDialog::Rejected);
        window.RunCommand(Command::BarCodeReaderTest);
        op.Verify();

        const QAShown shown = runQA(window, c.deck, c.kind == SimBCR2);
        EXPECT_EQ(shown.readerType, c.name);
        EXPECT_EQ(shown.position, c.position);
        EXPECT_EQ(shown.scanned.toStdString(), std::to_string(sheets.size()));
        const unsigned n = static_cast<unsigned>(labels.size());
        const unsigned count = static_cast<unsigned>(sheets.size());
        if (c.kind == SimBCR2) {
            // A label reads good on a sheet whose one channel carries it, after its position.
            unsigned total = 0;
            for (size_t k = 0; k < labels.size(); ++k) {
                unsigned good = 0;
                for (size_t s = 0; s < sheets.size(); ++s)
                    good += has(fields(s), [&](const std::string& f) {
                        return f.rfind("1 [", 0) == 0 && f.size() > labels[k].size() &&
                               f.compare(f.size() - labels[k].size() - 1, std::string::npos, "]" + labels[k]) == 0;
                    });
                total += good;
                EXPECT_EQ(shown.good[k].toStdString(), std::to_string(good)) << labels[k];
                EXPECT_EQ(shown.bad[k].toStdString(), std::to_string(count - good)) << labels[k];
            }
            EXPECT_EQ(shown.total, Rate(total, count * n));
            EXPECT_LT(total, count * n) << "the deck misreads a few labels";
            continue;
        }
        // Each channel's rate: the labels it carries as printed.
        for (unsigned channel = 0; channel < 2; ++channel) {
            unsigned matches = 0;
            const std::string prefix = channel == 0 ? "1 " : "2 ";
            for (size_t s = 0; s < sheets.size(); ++s)
                for (const std::string& label : labels)
                    matches += has(fields(s), [&](const std::string& f) { return f == prefix + label; });
            EXPECT_EQ(shown.titles[channel],
                      QString("Channel %1 Label Data (%2%)").arg(channel + 1).arg(Rate(matches, count * n)));
        }
        // The same sheets read by the two-channel reader beside a USB scanner count the same.
        config.Record().model = ModelCorvan15USB;
        config.CurrentModelSettings().optionalReader = 1;
        ASSERT_TRUE(demo.Attach());
        demo.SetPaced(false);
        EXPECT_TRUE(Item(ReaderMenu(window), c.item)->isChecked());
        const QAShown usb = runQA(window, c.deck, false);
        EXPECT_EQ(usb.readerType, c.name);
        EXPECT_EQ(usb.scanned, shown.scanned);
        EXPECT_EQ(usb.total, shown.total);
        EXPECT_EQ(usb.good, shown.good);
        EXPECT_EQ(usb.titles[0], shown.titles[0]);
        EXPECT_EQ(usb.titles[1], shown.titles[1]);
    }
}
