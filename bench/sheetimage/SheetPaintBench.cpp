// Full repaint of the sheet view for a two-sided record of 256 TMs, with the whole sheet on
// screen at once (the worst case: every row is painted), digits and grayscale; and a repaint
// of the view widget at a usual window size after a scroll step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <memory>

#include "vetra/sheetimage/ImageView.h"
#include "vetra/sheetimage/SheetImageLayout.h"

namespace {

std::unique_ptr<SheetRecord> FullRecord() {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    for (int s = 0; s < 2; ++s) {
        record->Side(s).tmCount = 256;
        for (int t = 0; t < 256; ++t)
            for (int c = 0; c < 48; ++c) record->Side(s).rows[t][c] = static_cast<uint8_t>((t * 7 + c * 3) % 16);
    }
    return record;
}

void PaintWholeSheet(benchmark::State& st) {
    const bool grayscale = st.range(0) != 0;
    const int side = static_cast<int>(st.range(1));
    auto record = FullRecord();
    SheetImagePainter painter;
    painter.SetPalette(QApplication::palette());
    painter.SetFonts(QFontDatabase::systemFont(QFontDatabase::FixedFont), QApplication::font());
    SheetImageLayout layout;
    painter.ApplyMetrics(layout);
    layout.SetTMCounts(256, 256);
    layout.SetSide(side, 47);
    SheetImageContent content;
    content.record = record.get();
    content.overlay = record.get();  // codes 1 and 2 appear among the levels: overlay painted too
    content.showGrayscale = grayscale;
    content.showTMValue = true;
    const QSize view(layout.ContentWidth() + 100, layout.ContentHeight());
    QImage image(view, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&image);
        painter.Paint(p, layout, content, view, {0, 0}, image.rect());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    st.SetLabel(grayscale ? "grayscale" : "digits");
}
BENCHMARK(PaintWholeSheet)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

void ScrollStepRepaint(benchmark::State& st) {
    auto record = FullRecord();
    ImageView view;
    view.resize(700, 600);
    view.SetRecords(record.get(), nullptr);
    view.SetSide(0, 47);
    view.SetRange(0, 15);
    QImage image(view.size(), QImage::Format_RGB32);
    int y = 0;
    for (auto _ : st) {
        view.ScrollVertically(y = (y + 16) % 3000);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(ScrollStepRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
