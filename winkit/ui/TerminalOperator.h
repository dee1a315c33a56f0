#pragma once
// The operator of a run without a display: one technician at a terminal. Each message box is
// written to standard error as one block (its kind by the icon, the caption, then the text line by
// line); a question reads its answer from standard input. Nothing waits for a click.
//
//   error: Download Software
//   Checksum error in file '/srv/fw/Bed.NZEB_HEX' line 3.
//
//   message: Calibrate Thickness Sensor
//   Place a 4-mil sheet in the input hopper.
//   Answer OK or Cancel (empty line: OK):
//
// An answer is a button's text without "&" in any case, or its first letter; an empty line takes
// the box's default button. End of input takes the safe choice (Cancel, No or Abort), and so does
// input that is not a terminal when no line comes within the answer wait.

#include <cstdio>
#include <optional>
#include <string>

#include "winkit/ui/OperatorInteraction.h"

class TerminalOperator : public OperatorInteraction {
public:
    static constexpr int DefaultAnswerWaitMs = 10000;

    // Blocks go to out, answers come from the file descriptor input.
    explicit TerminalOperator(int input = 0, std::FILE* out = stderr, int answerWaitMs = DefaultAnswerWaitMs);

    Button Message(const MessageRequest& request) override;
    std::optional<QString> Prompt(const PromptRequest& request) override;
    std::optional<QString> OpenFile(const FileRequest& request) override;
    std::optional<QString> SaveFile(const FileRequest& request) override;
    bool Print(QPrinter& printer, const PrintRequest& request) override;
    int RunDialog(QDialog& dialog) override;

    // What a box's answer line means: the button, or nothing when the line names none of them.
    static std::optional<Button> ParseAnswer(const std::string& line, unsigned style);
    // Cancel, No or Abort when the box offers one, else its default button.
    static Button SafeChoice(unsigned style);
    // The block's first line: "error: caption" and the like.
    static std::string Heading(unsigned style, const QString& caption);

private:
    // One line without its end, or nothing at end of input (or when none came in time).
    std::optional<std::string> ReadLine(bool& timedOut);
    void Write(const std::string& text);

    int input;
    std::FILE* out;
    int answerWaitMs;
    bool inputEnded = false;
    std::string pending;  // bytes read past the last line
};

// True when the program would find no display: neither DISPLAY nor WAYLAND_DISPLAY is set and no
// platform is chosen (QT_QPA_PLATFORM or a -platform argument).
bool NoDisplayChosen(int argc, char** argv);
// For a run without a display (on the offscreen platform): the toolkit's notes about what that
// platform cannot do would only clutter the terminal, so only its real failures get through.
void QuietToolkitNotes();

// The operator of an unattended run's start-up: any box is written as TerminalOperator writes it,
// then the process ends with exit code 1 (an unattended run has nobody to answer it).
class EndOnAnyBoxOperator : public TerminalOperator {
public:
    explicit EndOnAnyBoxOperator(std::FILE* out = stderr) : TerminalOperator(-1, out, 0), out(out) {}
    Button Message(const MessageRequest& request) override;

private:
    std::FILE* out;
};
