#pragma once
// The layout check: opens windows offscreen and finds what a reader of the screen would miss —
// a caption the title bar cuts, a text its control cuts, a field too narrow for its widest value,
// controls that overlap or touch, list lines wider than their list, two controls of one dialog or
// menu with the same accelerator letter, an input without an accessible name.
//
// Each program keeps a catalogue of its windows; one line opens a window and checks it:
//
//   WindowCatalogue catalogue;
//   catalogue.Add("Analyze Setup", [](WindowCheck& check) {
//       AnalyzeSetupDialog d(nullptr, settings, 47, 47, true);
//       check.Check(d);
//   });
//   const LayoutReport report = RunLayoutCheck(catalogue, {}, std::cout);
//
// The whole catalogue runs at the application's font and again at a font 1.5 times as large;
// each window also at its least size (where Qt opens it on a small or high-DPI screen).

#include <QString>

#include <functional>
#include <iosfwd>
#include <set>
#include <vector>

class QWidget;
struct MessageRequest;

struct LayoutFailure {
    QString window;   // the catalogue's name, the state and the font
    QString widget;   // class and object name or text of the widget
    QString problem;  // what is wrong
    int need = 0;     // pixels the text needs (0 where no width applies)
    int have = 0;     // pixels it has
    QString Describe() const;
};

// Every check over one window that is showing.
std::vector<LayoutFailure> CheckWindowLayout(QWidget& window, const QString& name);

// Handed to each catalogue entry: shows, checks and hides one window per call.
class WindowCheck {
public:
    // Shows the window at its own initial size, lets its layout settle, checks it and hides it.
    // `state` names the state the window is in ("running", "two-sided").
    void Check(QWidget& window, const QString& state = {});
    // Checks a window that is already showing (such as a dialog inside its own event loop).
    void CheckShowing(QWidget& window, const QString& state = {});

    int Windows() const { return windows_; }
    const std::vector<LayoutFailure>& Failures() const { return failures_; }

private:
    friend struct LayoutRunner;
    QString entry_;
    QString font_;
    int windows_ = 0;
    std::vector<LayoutFailure> failures_;
};

class WindowCatalogue {
public:
    using Open = std::function<void(WindowCheck&)>;
    // `open` builds the window(s) of the entry, puts each in its states and checks each.
    WindowCatalogue& Add(const QString& name, Open open);

    struct Entry {
        QString name;
        Open open;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The message box the program would show for the request, checked as a window.
void CheckMessageBox(WindowCheck& check, const MessageRequest& request);
// Each kind of message box (OK, OK and Cancel, Abort Retry Ignore, Yes and No, error, warning)
// with the caption and a short text, so the caption is the widest text of the box.
void CheckMessageBoxKinds(WindowCheck& check, const QString& caption, const QString& text);

struct FileRequest;
// The file dialog the program would show for the request (`save`: a save dialog), checked once
// its folder's entries are all listed with their sizes, types and dates.
void CheckFileDialog(WindowCheck& check, const FileRequest& request, bool save);

struct LayoutReport {
    int windows = 0;                      // windows checked at both fonts, counted once
    std::vector<LayoutFailure> failures;  // in catalogue entries not listed as known to fail
    std::vector<QString> mended;          // entries listed as known to fail that no longer fail
    std::vector<QString> faulty;          // entries that did fail, known or not
};

// Which fonts a run opens the windows at: the application font and 1.5 times it, or (on a
// screen of a higher DPI, where Qt scales every size and the screen holds fewer pixels) the
// application font alone.
enum class LayoutPasses { BothFonts, NormalFont };

// The screen's DPI as Qt scales it (96 times its pixel ratio): 144 where QT_FONT_DPI=144.
int ScreenDpi();

// Runs every entry at the application font and at 1.5 times its size (the font is put back
// afterwards); prints "N windows" and each failure to `out`. Entries named in `knownToFail`
// may fail without being reported as failures.
LayoutReport RunLayoutCheck(const WindowCatalogue& catalogue, const std::set<QString>& knownToFail, std::ostream& out,
                            LayoutPasses passes = LayoutPasses::BothFonts);
