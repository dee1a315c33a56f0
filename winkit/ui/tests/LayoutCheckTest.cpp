// The layout check finds each kind of fault in a small window made to show it, and passes a
// window laid out from its texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <sstream>

#include "winkit/ui/NumberField.h"
#include "winkit/ui/TabStopList.h"
#include "winkit/ui/ColumnHeads.h"
#include "winkit/ui/testing/LayoutCheck.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// A view that paints its own texts: "Bottom" right-aligned into a column too narrow for it (its
// start falls off the view's left edge) and two labels over each other.
class PaintedLabels : public QWidget {
    Q_OBJECT
public:
    explicit PaintedLabels(QWidget* parent, bool overlap) : QWidget(parent), overlap(overlap) {
        setAccessibleName("labels");
        setAccessibleDescription("Top, Bottom");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (overlap) {
            p.drawText(QPointF(10, 20), "Sample");
            p.drawText(QPointF(20, 20), "Delta");
        } else {
            p.drawText(QRect(0, 0, 20, 20), Qt::AlignRight | Qt::AlignVCenter, "Bottom");
        }
    }

private:
    bool overlap;
};

// A view of two named rows, each half its height: whole at its preferred size, the names over
// each other at the least size it claims.
class PaintedRows : public QWidget {
    Q_OBJECT
public:
    explicit PaintedRows(QWidget* parent) : QWidget(parent) {
        setAccessibleName("rows");
        setAccessibleDescription("Top, Bottom");
    }
    QSize sizeHint() const override { return {200, 8 * fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {100, fontMetrics().height() / 2}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int row = height() / 2;
        p.drawText(QRect(0, 0, width(), row), Qt::AlignLeft | Qt::AlignVCenter, "Top");
        p.drawText(QRect(0, row, width(), row), Qt::AlignLeft | Qt::AlignVCenter, "Bottom");
    }
};

// Notes that wrap above a list of passes held at eight lines and a button: the window's least
// height counts the notes at one line, so at its least size its parts run over each other,
// unless the window fit (for windows and dialogs) gives the notes their wrapped height.
std::unique_ptr<QDialog> WrappedNotes(Qt::WindowType type) {
    auto d = std::make_unique<QDialog>(nullptr, type);
    d->setWindowTitle("Loopback");
    auto* layout = new QVBoxLayout(d.get());
    auto* notes = new QGroupBox("Test Notes:", d.get());
    auto* note = new QLabel(
        QString("Connect the loopback cable to each port in turn before the test starts. ").repeated(4), notes);
    note->setWordWrap(true);
    (new QVBoxLayout(notes))->addWidget(note);
    layout->addWidget(notes);
    auto* passes = new QListWidget(d.get());
    passes->setMinimumHeight(8 * passes->fontMetrics().height());
    layout->addWidget(passes);
    auto* wide = new QPushButton("Run the loopback test on every channel", d.get());
    wide->setMinimumHeight(3 * wide->fontMetrics().height());
    layout->addWidget(wide);
    return d;
}

// A dialog laid out from its texts: a labelled number field, a check box and two buttons.
std::unique_ptr<QDialog> SoundDialog() {
    auto d = std::make_unique<QDialog>();
    d->setWindowTitle("Sound");
    auto* layout = new QVBoxLayout(d.get());
    auto* row = new QHBoxLayout;
    auto* label = new QLabel("&Number of Sheets", d.get());
    auto* field = MakeNumberField(d.get(), 100, 1, 9999, 4, 9999);
    label->setBuddy(field);
    row->addWidget(label);
    row->addWidget(field);
    layout->addLayout(row);
    layout->addWidget(new QCheckBox("&Two Sided", d.get()));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton("&Scan", d.get()));
    buttons->addWidget(new QPushButton("Cancel", d.get()));
    layout->addLayout(buttons);
    return d;
}

std::vector<LayoutFailure> Check(QWidget& window) {
    window.show();
    QCoreApplication::sendPostedEvents();
    auto failures = CheckWindowLayout(window, "test");
    window.hide();
    return failures;
}

QString All(const std::vector<LayoutFailure>& failures) {
    QString out;
    for (const auto& f : failures) out += f.Describe() + "\n";
    return out;
}

// Ten status bytes in a large fixed-pitch font under one label of their names: each name runs
// ahead of its column.
std::unique_ptr<QWidget> HeadedValues() {
    auto d = std::make_unique<QDialog>();
    d->setWindowTitle("Bed Status");
    auto* layout = new QVBoxLayout(d.get());
    auto* list = new QListWidget(d.get());
    QFont fixed("Courier");
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(30);
    list->setFont(fixed);
    list->addItem("08 03 00 00 00 10 00 00 00 04");
    list->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(31, '0')));
    layout->addWidget(new QLabel("Cmd Bed Hop Pick Ds12 Ds34 Ds56 Print Sel Thick", d.get()));
    layout->setSpacing(0);
    layout->addWidget(list);
    return d;
}

struct Fault {
    const char* name;
    const char* problem;  // part of the expected failure text
    std::function<std::unique_ptr<QWidget>()> make;
};

}  // namespace

TEST(LayoutCheck, PassesADialogLaidOutFromItsTexts) {
    EnsureTestApplication();
    auto d = SoundDialog();
    const auto failures = Check(*d);
    EXPECT_TRUE(failures.empty()) << All(failures).toStdString();
}

// Titles over the columns of fixed-pitch values, at the font the values have and at a font of
// the titles large enough that the values must grow for them.
// The window fit gives wrapped notes their height at the window's least width and a list its
// least lines: the window holds its parts at its least size too.
TEST(LayoutCheck, PassesAWindowFittedToItsWrappedTextsAndLists) {
    EnsureTestApplication();
    auto d = WrappedNotes(Qt::Dialog);
    d->layout()->addWidget(new QListWidget(d.get()));  // empty yet: its lines come later
    const auto failures = Check(*d);
    EXPECT_TRUE(failures.empty()) << All(failures).toStdString();
}

// A window as wide as its screen's work area can give its file list no more: the list scrolls
// sideways, and that is no fault; the same list in a window that could widen is one.
TEST(LayoutCheck, PassesAListThatScrollsInAWindowAsWideAsItsScreen) {
    EnsureTestApplication();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool spans : {true, false}) {
        SCOPED_TRACE(spans ? "as wide as the screen" : "narrower than the screen");
        QDialog d;
        auto* tree = new QTreeWidget(&d);
        tree->setHeaderLabels({"Name", "Date Modified"});
        tree->header()->setStretchLastSection(false);
        const QString name = QString("Firmware image of the transport bed controller ").repeated(3) + ".hex";
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{name, "2027-01-02 16:38"}));
        (new QVBoxLayout(&d))->addWidget(tree);
        d.show();
        const int frame = d.frameGeometry().width() - d.width();
        d.resize(spans ? area.width() - frame : area.width() / 2, 300);
        d.move(area.left(), area.top() + 40);
        for (int c = 0; c < 2; ++c) tree->resizeColumnToContents(c);
        QCoreApplication::sendPostedEvents();
        tree->doItemsLayout();  // the scroll bars' ranges now, not at the view's next timer
        ASSERT_GT(tree->columnWidth(0), tree->viewport()->width());
        const QString all = All(CheckWindowLayout(d, "test"));
        EXPECT_EQ(all.contains("list scrolls sideways"), !spans) << all.toStdString();
        EXPECT_EQ(all.contains("beyond the list"), !spans) << all.toStdString();
    }
}

TEST(LayoutCheck, PassesColumnTitlesOverTheirValues) {
    EnsureTestApplication();
    for (qreal scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QDialog d;
        QFont titles = d.font();
        titles.setPointSizeF(titles.pointSizeF() * scale);
        d.setFont(titles);
        auto* l = new QVBoxLayout(&d);
        auto* values = new QLabel("80 40 08", &d);
        QFont fixed(QStringLiteral("Courier"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setPixelSize(30);
        values->setFont(ColumnHeads::FontForTitles(fixed, {"Input", "Output", "Thick"}, titles, 3));
        l->addWidget(new ColumnHeads({{"Input", 0, 2}, {"Output", 3, 2}, {"Thick", 6, 2}}, values, &d));
        l->addWidget(values);
        const auto failures = Check(d);
        EXPECT_TRUE(failures.empty()) << All(failures).toStdString();
    }
}

TEST(LayoutCheck, FindsEachKindOfFault) {
    EnsureTestApplication();
    const Fault faults[] = {
        {"caption wider than the window", "narrower than its caption",
         [] {
             auto d = std::make_unique<QDialog>();
             d->setWindowTitle("Read QA Errors - Top Read Head, a caption longer than the window");
             auto* l = new QVBoxLayout(d.get());
             l->addWidget(new QPushButton("OK", d.get()));
             d->setFixedWidth(120);
             return d;
         }},
        {"label squeezed", "label text cut",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* label = new QLabel("Calibration Sheet Average", d.get());
             label->setGeometry(4, 4, 30, 20);
             return d;
         }},
        {"button squeezed", "button text cut",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* button = new QPushButton("Download Calibration Tables", d.get());
             button->setGeometry(4, 4, 40, 28);
             d->resize(200, 60);
             return d;
         }},
        {"number field one digit wide", "field cannot show",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QHBoxLayout(d.get());
             auto* label = new QLabel("&TM", d.get());
             auto* field = MakeNumberField(d.get(), 100, 1, 9999, 4, 80);
             field->setFixedWidth(24);
             label->setBuddy(field);
             l->addWidget(label);
             l->addWidget(field);
             return d;
         }},
        {"input without a name", "without an accessible name",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QHBoxLayout(d.get());
             l->addWidget(new QLabel("Serial", d.get()));  // no buddy
             l->addWidget(new QLineEdit("1234", d.get()));
             return d;
         }},
        {"two widgets overlapping", "overlaps",
         [] {
             auto d = std::make_unique<QDialog>();
             (new QPushButton("A", d.get()))->setGeometry(4, 4, 80, 28);
             (new QPushButton("B", d.get()))->setGeometry(60, 4, 80, 28);
             d->resize(200, 60);
             return d;
         }},
        {"two labels run together", "touches",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* a = new QLabel("Sample", d.get());
             a->adjustSize();
             a->move(4, 4);
             auto* b = new QLabel("Delta", d.get());
             b->adjustSize();
             b->move(a->geometry().right() + 1, 4);
             d->resize(200, 60);
             return d;
         }},
        {"same accelerator twice", "accelerator &S",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QHBoxLayout(d.get());
             l->addWidget(new QPushButton("&Scan", d.get()));
             l->addWidget(new QPushButton("&Stop", d.get()));
             return d;
         }},
        {"same accelerator in one menu", "accelerator &E",
         [] {
             auto w = std::make_unique<QMainWindow>();
             QMenu* file = w->menuBar()->addMenu("&File");
             file->addAction("&Edit");
             file->addAction("&Exit");
             w->setCentralWidget(new QWidget);
             return w;
         }},
        {"list line wider than the list", "wider than the list",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* list = new QListWidget(d.get());
             list->addItem(QString(200, QLatin1Char('0')));
             list->setFixedWidth(120);
             l->addWidget(list);
             return d;
         }},
        {"tab-stop column running into the next", "runs into the next",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* list = new TabStopList(d.get());
             list->SetTabStops({8, 200});
             list->addItem("Sample 12345\tDelta");
             l->addWidget(list);
             return d;
         }},
        {"column heading cut", "column heading",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* tree = new QTreeWidget(d.get());
             tree->setHeaderLabels({"Controller Answers", "Version"});
             tree->header()->setStretchLastSection(false);
             tree->header()->resizeSection(0, 20);
             l->addWidget(tree);
             return d;
         }},
        {"group title cut", "group title",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* group = new QGroupBox("Calibration Sheet Average Errors", d.get());
             group->setGeometry(4, 4, 60, 60);
             d->resize(200, 100);
             return d;
         }},
        {"painted text cut at the view's edge", "painted text \"Bottom\" cut",
         [] {
             auto d = std::make_unique<QDialog>();
             (new PaintedLabels(d.get(), false))->setGeometry(4, 4, 100, 30);
             d->resize(200, 60);
             return d;
         }},
        {"headings in one label over columns of a fixed-pitch font", "heading \"Bed\" not over its value \"03\"",
         [] { return HeadedValues(); }},
        {"painted texts over each other", "painted texts \"Sample\" and \"Delta\" overlap",
         [] {
             auto d = std::make_unique<QDialog>();
             (new PaintedLabels(d.get(), true))->setGeometry(4, 4, 100, 30);
             d->resize(200, 60);
             return d;
         }},
        {"list that scrolls sideways", "list scrolls sideways",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* list = new QListWidget(d.get());
             // Longer than the screen: the window fit cannot widen the list for it.
             list->addItem(QString(400, QLatin1Char('W')));
             (new QVBoxLayout(d.get()))->addWidget(list);
             return d;
         }},
        {"window off the screen's edge", "beyond the screen's work area",
         [] {
             auto d = std::make_unique<QDialog>();
             (new QVBoxLayout(d.get()))->addWidget(new QPushButton("&Retry", d.get()));
             const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
             d->setGeometry(area.right() - 100, area.top() + 10, 300, 100);
             return d;
         }},
        {"fixed display that scrolls", "scrolled out of the text view",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* text = new QPlainTextEdit(d.get());
             text->setReadOnly(true);
             text->setLineWrapMode(QPlainTextEdit::NoWrap);
             text->setPlainText("Top\n1\n2\n3\n4\n5\n6\n7\n8\n9\nBottom\n1\n2\n3\n4\n5\n6\n7\n8\n9");
             text->setGeometry(4, 4, 200, 80);
             d->resize(220, 100);
             return d;
         }},
        {"list two lines high", "list shows 2 of the 4 lines it needs",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* list = new QListWidget(d.get());
             list->addItem("08 03 00 00 00 10 00 00 00 04");
             l->addWidget(list);
             list->setFixedHeight(2 * list->sizeHintForRow(0) + 2 * list->frameWidth());
             return d;
         }},
        {"file list one line high", "list shows 1 of the 4 lines it needs",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* tree = new QTreeWidget(d.get());
             tree->setHeaderLabels({"Name"});
             l->addWidget(tree);
             tree->setFixedHeight(tree->header()->sizeHint().height() + tree->fontMetrics().height() * 3 / 2 +
                                  2 * tree->frameWidth());
             return d;
         }},
        {"painted rows over each other at the least size", "painted texts \"Top\" and \"Bottom\" overlap",
         [] {
             auto d = std::make_unique<QDialog>();
             (new QVBoxLayout(d.get()))->addWidget(new PaintedRows(d.get()));
             return d;
         }},
        // A tool window escapes the window fit: its least height counts the notes at one line.
        {"wrapped notes over the list at the least size", "at its least size: QListWidget: overlaps",
         [] { return WrappedNotes(Qt::Tool); }},
        {"column title away from its values", "column title not over its values",
         [] {
             auto d = std::make_unique<QDialog>();
             auto* l = new QVBoxLayout(d.get());
             auto* values = new QLabel("80 40 08", d.get());
             QFont fixed(QStringLiteral("Courier"));
             fixed.setStyleHint(QFont::TypeWriter);
             fixed.setPixelSize(30);
             values->setFont(fixed);
             // The row of titles held narrower than the values: the last ones are pushed off.
             auto* heads = new ColumnHeads({{"Input", 0, 2}, {"Output", 3, 2}, {"Thick", 6, 2}}, values, d.get());
             heads->setFixedWidth(60);
             l->addWidget(heads);
             l->addWidget(values);
             return d;
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        auto window = fault.make();
        const auto failures = Check(*window);
        const QString all = All(failures);
        EXPECT_TRUE(all.contains(QString::fromUtf8(fault.problem))) << all.toStdString();
    }
}

TEST(LayoutCheck, RunsTheCatalogueAtBothFontsAndKeepsTheKnownList) {
    EnsureTestApplication();
    const QFont before = QApplication::font();
    std::vector<qreal> sizes;
    WindowCatalogue catalogue;
    catalogue.Add("Sound", [&](WindowCheck& check) {
        auto d = SoundDialog();
        sizes.push_back(d->font().pointSizeF());
        check.Check(*d);
        check.Check(*d, "again");
    });
    catalogue.Add("Squeezed", [](WindowCheck& check) {
        QDialog d;
        (new QLabel("A label far wider than it is allowed", &d))->setGeometry(0, 0, 20, 20);
        check.Check(d);
    });
    catalogue.Add("Mended", [](WindowCheck& check) { check.Check(*SoundDialog()); });
    catalogue.Add("Empty", [](WindowCheck&) {});

    std::ostringstream out;
    const LayoutReport report = RunLayoutCheck(catalogue, {"Squeezed", "Mended"}, out);
    EXPECT_EQ(report.windows, 4);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_DOUBLE_EQ(sizes[1] * 2, sizes[0] * 3) << "the second pass opens the windows at 1.5 times the font";
    EXPECT_EQ(QApplication::font(), before);
    // The known fault is printed but not a failure; the entry that checked nothing is.
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_TRUE(report.failures[0].problem.contains("no window"));
    EXPECT_EQ(report.mended, std::vector<QString>{"Mended"});
    EXPECT_EQ(report.faulty, (std::vector<QString>{"Empty", "Squeezed"}));
    EXPECT_NE(out.str().find("4 windows"), std::string::npos);
    EXPECT_NE(out.str().find("known: Squeezed at the normal font"), std::string::npos) << out.str();

    // On a screen of a higher DPI the windows open at the normal font alone.
    sizes.clear();
    std::ostringstream once;
    const LayoutReport normal =
        RunLayoutCheck(catalogue, {"Squeezed", "Mended", "Empty"}, once, LayoutPasses::NormalFont);
    EXPECT_EQ(normal.windows, 4);
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_TRUE(normal.failures.empty()) << once.str();
}

#include "LayoutCheckTest.moc"
