/*
 * Checks how a sheet image is split into pages and printed. The planning tests compare page lists
 * and row counts with worked-out values. The painting tests run the real print code against a fake
 * page whose paint engine stores texts, rectangles and a count of paths instead of drawing them;
 * the new-page callback appends an entry to the engine's list, and later draws land in that last
 * entry. A final test writes a real PDF and searches its bytes for page objects and the title.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "vetra/sheetimage/SheetImagePrint.h"

namespace {

// A page of 8 × 11 inches at 600 units per inch that records what is drawn on it, page by page.
class RecordingEngine : public QPaintEngine {
public:
    struct Text {
        QPointF at;
        QString text;
        int size;  // pixel size of the font
    };
    struct Page {
        std::vector<Text> texts;
        std::vector<QRectF> filled;  // fills and frames
        int paths = 0;               // torn edges are the only paths
    };
    // Starts with one page, because the callback runs only for the pages after the first. The draw
    // functions write to pages.back(), so the list must not be empty.
    std::vector<Page> pages{1};

    // Claiming all features makes QPainter pass its calls on as they are instead of emulating some
    // of them through other primitives, which would upset the count of paths.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        pages.back().texts.push_back({p, item.text(), item.font().pixelSize()});
    }
    // Integer rectangles arrive here too, since the base class converts them to QRectF and calls
    // this overload.
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) pages.back().filled.push_back(rects[i]);
    }
    void drawPath(const QPainterPath&) override { ++pages.back().paths; }
    void drawLines(const QLineF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    // Texts in the larger (level) font: the cells, TM values and the no-TM notice.
    std::vector<QString> LevelTexts(int page) const {
        // The level font is recognised as the largest size on the page, so on a page without any
        // text in that font the labels would be returned instead.
        int largest = 0;
        for (const Text& t : pages[page].texts) largest = std::max(largest, t.size);
        std::vector<QString> out;
        for (const Text& t : pages[page].texts)
            if (t.size == largest) out.push_back(t.text);
        return out;
    }
    // Matches the whole text of one recorded item, not a part of it, so looking for "1" does not
    // find "12".
    bool HasText(int page, const QString& text) const {
        for (const Text& t : pages[page].texts)
            if (t.text == text) return true;
        return false;
    }
};

class RecordingPage : public QPaintDevice {
public:
    RecordingEngine engine;
    // The function is const but has to hand out a writable engine. The engine is a member, so the
    // page must outlive the painter that uses it.
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine); }

protected:
    // The sizes must agree with each other: 4800 / 600 = 8 inches, or 203 mm, and 6600 / 600 = 11
    // inches, or 279 mm.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return 4800;
        case PdmHeight: return 6600;
        case PdmWidthMM: return 203;
        case PdmHeightMM: return 279;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 600;
        case PdmDepth: return 24;
        case PdmNumColors: return 0xFFFFFF;
        case PdmDevicePixelRatio: return 1;
        // Qt divides this value by the same scale factor, so the device pixel ratio comes out as
        // 1.
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

// Months count from 0 and years from 1900, so this is June 10, 2025. The weekday is filled in by
// hand, with Sunday as 0, because nothing here computes it from the date.
std::tm Noon() {
    std::tm t{};
    t.tm_wday = 2;
    t.tm_mon = 5;
    t.tm_mday = 10;
    t.tm_year = 125;
    t.tm_hour = 12;
    return t;
}

struct PrintFixture : ::testing::Test {
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        record->Clear();
        // The state gets a bare pointer; the fixture keeps the record alive for the whole test.
        state.record = record.get();
        state.rangeLow = 0;
        state.rangeHigh = 15;
    }
    std::unique_ptr<SheetRecord> record;
    SheetViewState state;
};

TEST(SheetPrintPlan, RowsPerPageFollowsThePrintableHeight) {
    // Integer division drops the part row: (6600 - 415) / 111 = 55, less 3 gives 52 rows.
    EXPECT_EQ((6600 - 5 * 83) / 111 - 3, SheetPrintRowsPerPage(6600, 83, 111));
    // Here the formula gives (100 - 415) / 111 - 3 = -5. The floor of one row keeps the page plan
    // moving forward.
    EXPECT_EQ(1, SheetPrintRowsPerPage(100, 83, 111)) << "never below one row";
}

// A side with 0 cells is left out even if it has timing marks, while a side with cells but no
// timing marks still gets one page with 0 rows. At 40 rows a page, 100 front rows become 40, 40
// and 20, and the back begins on page 4. An edge is torn only where the same side continues, so
// exactly 40 rows leave both edges whole.
TEST_F(PrintFixture, PlanStartsEachSideOnANewPageAndNumbersAcrossTheDocument) {
    struct Case {
        int frontCells, backCells;
        uint32_t frontTMs, backTMs;
        int rowsPerPage;
        std::vector<SheetPrintPage> pages;
    } cases[] = {
        {47,
         47,
         100,
         30,
         40,
         {{1, 0, 0, 40, false, true},
          {2, 0, 40, 40, true, true},
          {3, 0, 80, 20, true, false},
          {4, 1, 0, 30, false, false}}},
        {40, 0, 40, 90, 40, {{1, 0, 0, 40, false, false}}},  // exactly one page; back not printed
        {0, 24, 10, 41, 40, {{1, 1, 0, 40, false, true}, {2, 1, 40, 1, true, false}}},
        {47, 47, 0, 5, 40, {{1, 0, 0, 0, false, false}, {2, 1, 0, 5, false, false}}},  // no TMs: header page
        {0, 0, 5, 5, 40, {}},
    };
    for (const Case& c : cases) {
        state.frontCells = c.frontCells;
        state.backCells = c.backCells;
        record->Side(0).tmCount = c.frontTMs;
        record->Side(1).tmCount = c.backTMs;
        const auto pages = PlanSheetImagePages(state, c.rowsPerPage);
        // Must be an ASSERT: the loop below indexes the expected pages by the actual count.
        ASSERT_EQ(c.pages.size(), pages.size()) << c.frontTMs << "/" << c.backTMs;
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.pages[i].number, pages[i].number);
            EXPECT_EQ(c.pages[i].side, pages[i].side);
            EXPECT_EQ(c.pages[i].firstRow, pages[i].firstRow);
            EXPECT_EQ(c.pages[i].rows, pages[i].rows);
            EXPECT_EQ(c.pages[i].tornTop, pages[i].tornTop);
            EXPECT_EQ(c.pages[i].tornBottom, pages[i].tornBottom);
        }
    }
}

TEST_F(PrintFixture, LongSideBreaksIntoNumberedPagesWithTornEdges) {
    state.frontCells = 47;
    record->Side(0).tmCount = 150;
    // One 5 in each row makes the rows countable in the recorded text.
    for (int t = 0; t < 150; ++t) record->Side(0).rows[t][0] = 5;
    RecordingPage page;
    QPainter p(&page);
    PaintSheetImagePages(
        p, QSize(4800, 6600), [&] { page.engine.pages.emplace_back(); }, state, "Vetra II", Noon());
    // Ends painting before the recorded pages are read.
    p.end();

    const auto& pages = page.engine.pages;
    ASSERT_GE(pages.size(), 3u) << "150 rows do not fit on two letter pages";
    int rowsSeen = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(page.engine.HasText(static_cast<int>(i), QStringLiteral("Page %1").arg(i + 1)));
        EXPECT_TRUE(page.engine.HasText(static_cast<int>(i), QStringLiteral("Front Side")));
        EXPECT_TRUE(page.engine.HasText(static_cast<int>(i), QStringLiteral("Tuesday June 10, 2025 12:00:00")));
        EXPECT_TRUE(page.engine.HasText(static_cast<int>(i), QStringLiteral("Vetra II Sheet Image")));
        // A torn bottom on every page but the last, a torn top on every page but the first.
        const int expectedPaths = (i > 0) + (i + 1 < pages.size());
        EXPECT_EQ(expectedPaths, pages[i].paths);
        // The first TM number on the page follows the last of the page before.
        EXPECT_TRUE(page.engine.HasText(static_cast<int>(i), QString::number(rowsSeen + 1)));
        int fives = 0;
        // Looks only at the level font, so the row number 5, printed in the smaller label font, is
        // not taken for a cell.
        for (const QString& t : page.engine.LevelTexts(static_cast<int>(i))) fives += t == QStringLiteral("5");
        rowsSeen += fives;
    }
    EXPECT_EQ(150, rowsSeen) << "every row printed exactly once";
}

TEST_F(PrintFixture, RangeFilterAndSideWithoutTimingMarks) {
    state.frontCells = 24;
    state.backCells = 24;
    state.rangeLow = 5;
    state.rangeHigh = 5;
    record->Side(0).tmCount = 2;
    // Only the first of the two rows is filled. Level 5 falls on c = 5 and c = 5 + 16 = 21.
    for (int c = 0; c < 24; ++c) record->Side(0).rows[0][c] = static_cast<uint8_t>(c % 16);
    RecordingPage page;
    QPainter p(&page);
    PaintSheetImagePages(
        p, QSize(4800, 6600), [&] { page.engine.pages.emplace_back(); }, state, "T", Noon());
    p.end();
    // The back has cells but no timing marks, so it adds a second page that carries just the
    // headings and the notice.
    ASSERT_EQ(2u, page.engine.pages.size());
    // Cells 6 and 22 hold level 5; nothing else is in range.
    int fives = 0, others = 0;
    for (const QString& t : page.engine.LevelTexts(0)) (t == QStringLiteral("5") ? fives : others)++;
    EXPECT_EQ(2, fives);
    EXPECT_EQ(0, others);
    EXPECT_TRUE(page.engine.HasText(1, QStringLiteral("Back Side")));
    EXPECT_TRUE(page.engine.HasText(1, QStringLiteral("Page 2")));
    EXPECT_TRUE(page.engine.HasText(1, QStringLiteral("No Timing Marks On This Side")));
}

TEST_F(PrintFixture, PrintsToAPdfWithoutAPrinter) {
    state.frontCells = 47;
    state.backCells = 47;
    record->Side(0).tmCount = 256;
    record->Side(1).tmCount = 3;
    // Declared before the file, so the file is closed before the directory and its contents are
    // removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sheet.pdf");
    {
        // The inner block destroys the writer, which completes the PDF on disk before it is read
        // back.
        QPdfWriter pdf(path);
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        RenderSheetImagePages(pdf, state, "Vetra II", Noon());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The character after "Page" is part of each pattern, so the "/Type /Pages" node of the page
    // tree is not counted as a page.
    const int pages = bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page>>") +
                      bytes.count("/Type /Page ");
    EXPECT_GE(pages, 4) << "256 front rows need several pages, the back one more";
    // The document name is stored as UTF-16 (big-endian) text in the PDF's information.
    QByteArray title;
    // Puts a zero byte before each character, so "V" becomes 00 56. This is enough because the
    // title is plain ASCII.
    for (QChar ch : QStringLiteral("Vetra II Sheet Image")) title.append('\0').append(static_cast<char>(ch.unicode()));
    EXPECT_TRUE(bytes.contains(title) || bytes.contains("Vetra II Sheet Image")) << "document title";
}

}  // namespace
