// Renders each control of the toolkit in a few states to PNG files for review:
//   winkit_gallery [output directory]   (default: ./winkit-gallery)

#include "winkit/ui/DataEdit.h"
#include "winkit/ui/Drawing.h"
#include "winkit/ui/PopUpTip.h"
#include "winkit/ui/ProgressClock.h"
#include "winkit/ui/Splitter.h"
#include "winkit/ui/WaitDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdio>

namespace {

struct Ramp : DataEditOwner {
    // The value follows from the address alone, so the pictures repeat from run to run. The
    // shifted part makes pages differ: 0x1234 gives 0x7F6C + 0x12 = 0x7F7E, cut to 0x7E.
    std::uint8_t FetchByte(unsigned address) override {
        return static_cast<std::uint8_t>(address * 7 + (address >> 8));
    }
    void ByteTyped(unsigned, std::uint8_t) override {}
};

int g_failures = 0;

// A picture that cannot be written is counted rather than ending the run, so the others still come
// out; main turns the count into its exit status.
void Save(QWidget& w, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// sendEvent returns only after the widget has handled the key, so a Save right after it shows the
// result, and the event may live on the stack.
void Key(QWidget* w, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &e);
}

void DataEdits(const QDir& dir) {
    // Declared before host, so it is destroyed after the editor that was given it as owner.
    Ramp ramp;
    QDialog host;
    auto* editor = new DataEdit(&host);
    editor->SetOwner(&ramp);
    editor->setGeometry(QRect(QPoint(8, 8), editor->sizeHint()));
    host.resize(editor->sizeHint() + QSize(16, 16));
    host.show();
    QApplication::setActiveWindow(&host);
    editor->setFocus();
    // Lets the show and focus events arrive before the first picture, which is taken with the
    // editor focused.
    QApplication::processEvents();

    editor->SetView({0x1200, 0x1234, 0xFFFF});
    Save(*editor, dir, QStringLiteral("dataedit-idle"));
    // Only one digit is sent before the picture, which leaves the entry unfinished; the Escape
    // below ends it before the next state.
    Key(editor, Qt::Key_A, QStringLiteral("a"));
    Save(*editor, dir, QStringLiteral("dataedit-typing-byte"));
    Key(editor, Qt::Key_Escape);
    Key(editor, Qt::Key_A, QString(), Qt::ControlModifier);
    Key(editor, Qt::Key_3, QStringLiteral("3"));
    Key(editor, Qt::Key_F, QStringLiteral("f"));
    Save(*editor, dir, QStringLiteral("dataedit-typing-address"));
    Key(editor, Qt::Key_Escape);
    Key(editor, Qt::Key_Escape);
    editor->SetView({0xF8, 0xFC, 0xFF});
    Save(*editor, dir, QStringLiteral("dataedit-last-address-00FF"));
    editor->SetView({0x0003, 0x0010, 0xFFFF});
    // The focus goes only now, as the pictures above need it.
    editor->clearFocus();
    Save(*editor, dir, QStringLiteral("dataedit-unaligned-no-focus"));
}

void Tips(const QDir& dir) {
    PopUpTip tip;
    tip.Create(nullptr, PopUpTipStyle::NoSlide);
    tip.FormatText("%04X", 0x1230);
    tip.SetPosition(0, 0);
    Save(tip, dir, QStringLiteral("popuptip-address"));
    tip.FormatText("%s", "Separation error at cell 12 (top)");
    Save(tip, dir, QStringLiteral("popuptip-text"));
}

void Clocks(const QDir& dir) {
    ProgressClock clock;
    clock.resize(64, 64);
    for (int step = 0; step < 12; ++step) {
        // Saved before Advance, so step 0 shows the clock's starting state; the angle in the file
        // name keeps the three pictures apart.
        if (step == 0 || step == 3 || step == 7)
            Save(clock, dir, QStringLiteral("progressclock-%1").arg(clock.Angle()));
        clock.Advance();
    }
    clock.resize(24, 24);
    Save(clock, dir, QStringLiteral("progressclock-small"));
}

void Splitters(const QDir& dir) {
    QWidget host;
    host.resize(240, 160);
    host.setAutoFillBackground(true);
    host.setPalette(QPalette(QColor(255, 255, 255)));
    auto* bar = new Splitter(&host);
    bar->setGeometry(0, 70, 240, 6);
    auto* column = new Splitter(&host, SplitterStyle::Vertical);
    column->setGeometry(100, 0, 6, 70);
    host.show();
    QApplication::processEvents();
    Save(host, dir, QStringLiteral("splitter-idle"));

    // The drag below goes from y 3 to y 43, a move of 40 that lies inside these limits.
    bar->SetLimits(-60, 60);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 3), bar->mapToGlobal(QPointF(20, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // The point lies outside the 6 pixel high bar, but the event is sent straight to the bar. No
    // release follows, so the picture catches the drag still under way.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 43), bar->mapToGlobal(QPointF(20, 43)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    Save(host, dir, QStringLiteral("splitter-dragging-ghost"));
    Key(bar, Qt::Key_Escape);
}

void Wait(const QDir& dir) {
    // Declared before the dialog, so the dialog, its child, is deleted first by its own pointer;
    // the other order would have both delete it.
    QWidget parent;
    parent.resize(400, 200);
    parent.show();
    WaitDialog wait(&parent, QStringLiteral("Downloading calibration tables..."));
    Save(*wait.dialog(), dir, QStringLiteral("waitdialog"));
}

// The drawing helpers side by side.
class DrawingSample : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Color3DFace());
        ClientFrameRect(p, QRect(10, 10, 80, 50));
        p.fillRect(QRect(10, 10, 80, 50), Qt::white);
        TwoColorRect(p, Color3DHighlight(), Color3DShadow(), QRect(110, 10, 80, 50));
        ColorRect(p, QColor(0, 0, 192), QRect(210, 10, 60, 50), false);
        ColorEllipse(p, QColor(0, 160, 0), QRect(280, 10, 50, 50), true);
        ColorRect(p, QColor(64, 64, 64), QRect(10, 80, 120, 40), true);
        HalfToneRect(p, QRect(20, 90, 60, 20));
        TwoColorTextOut(p, Color3DShadow(), Color3DHighlight(), 150, 90, QStringLiteral("Embossed"));
        ColorFormatTextOut(p, QColor(192, 0, 0), 250, 90, "%04X %02X", 0x1234, 0xA5);
        ColorLine(p, Qt::black, 10, 140, 330, 140);
    }
};

void Drawing(const QDir& dir) {
    DrawingSample sample;
    sample.resize(340, 150);
    Save(sample, dir, QStringLiteral("drawing-helpers"));
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is built, which picks its platform then. A platform
    // already chosen in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("winkit-gallery");
    QDir dir;
    if (!dir.mkpath(out)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(out));
        return 1;
    }
    // Changed only after mkpath, which resolves a relative path against the directory `dir` names,
    // until now the current one.
    dir.setPath(out);
    DataEdits(dir);
    Tips(dir);
    Clocks(dir);
    Splitters(dir);
    Wait(dir);
    Drawing(dir);
    return g_failures == 0 ? 0 : 1;
}
