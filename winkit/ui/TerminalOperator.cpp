/*
 * Lets a person at a terminal, or a pipe, stand in for a program's windows: message boxes and
 * prompts become text blocks, and a line of input becomes the result. Message writes the block,
 * then repeats prompt, ReadLine and ParseAnswer until a line names a button or no line comes, when
 * SafeChoice decides. ReadLine keeps surplus bytes in pending, so answers piped in together serve
 * successive questions. Requests that need a desktop write an error and report failure.
 * EndOnAnyBoxOperator reads nothing and ends the process instead.
 */
#include "winkit/ui/TerminalOperator.h"

#include <QDialog>

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* ButtonText(Button b) {
    switch (b) {
    case Button::Ok: return "OK";
    case Button::Cancel: return "Cancel";
    case Button::Abort: return "Abort";
    case Button::Retry: return "Retry";
    case Button::Ignore: return "Ignore";
    case Button::Yes: return "Yes";
    case Button::No: return "No";
    case Button::None: break;
    }
    return "";
}

const char* KindOf(unsigned style) {
    switch (IconOfStyle(style)) {
    case MessageIcon::Error: return "error";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Information: return "information";
    case MessageIcon::Question: return "question";
    case MessageIcon::None: break;
    }
    return "message";
}

// Strips blanks at both ends; '\r' is among them so that a line with a CRLF ending, "ok\r", still
// matches "OK".
std::string Trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    return s.substr(start);
}

// "Answer OK or Cancel (empty line: OK): "
std::string AnswerPrompt(unsigned style) {
    int count = 0;
    const Button* list = ButtonList(ButtonsOfStyle(style), count);
    std::string text = "Answer ";
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += ButtonText(list[i]);
    }
    return text + " (empty line: " + ButtonText(DefaultButtonOfStyle(style)) + "): ";
}

std::string TextLines(const QString& text) {
    std::string body = text.toStdString();
    // Adds a newline where the text has none at its end, so the next block or prompt starts on its
    // own line; an empty text becomes a blank line.
    if (body.empty() || body.back() != '\n') body += '\n';
    return body;
}

// The line under a box's text, when it has one.
std::string DetailLines(const QString& detail) { return detail.isEmpty() ? std::string() : TextLines(detail); }

}  // namespace

TerminalOperator::TerminalOperator(int input, std::FILE* out, int answerWaitMs)
    : input(input), out(out), answerWaitMs(answerWaitMs) {}

std::string TerminalOperator::Heading(unsigned style, const QString& caption) {
    return std::string(KindOf(style)) + ": " + caption.toStdString();
}

std::optional<Button> TerminalOperator::ParseAnswer(const std::string& line, unsigned style) {
    const std::string answer = Trimmed(line);
    if (answer.empty()) return DefaultButtonOfStyle(style);
    int count = 0;
    const Button* list = ButtonList(ButtonsOfStyle(style), count);
    for (int i = 0; i < count; ++i) {
        const char* text = ButtonText(list[i]);
        if (strcasecmp(answer.c_str(), text) == 0) return list[i];
        // A single letter takes the first button in list order that starts with it: "r" gives
        // Retry where that is offered. Longer beginnings such as "re" match nothing.
        if (answer.size() == 1 && strncasecmp(answer.c_str(), text, 1) == 0) return list[i];
    }
    return std::nullopt;
}

Button TerminalOperator::SafeChoice(unsigned style) {
    const MessageButtons buttons = ButtonsOfStyle(style);
    for (Button safe : {Button::Cancel, Button::No, Button::Abort})
        if (Offers(buttons, safe)) return safe;
    return DefaultButtonOfStyle(style);
}

void TerminalOperator::Write(const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

std::optional<std::string> TerminalOperator::ReadLine(bool& timedOut) {
    timedOut = false;
    const bool terminal = input >= 0 && ::isatty(input);
    for (;;) {
        // Stored lines are served before any read or end check: when one read brings "y\nn\n",
        // this call returns "y" and the next returns "n" from pending, even if the input has ended
        // meanwhile.
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        if (inputEnded || input < 0) break;
        if (!terminal) {
            // A pipe that nobody writes to must not hold the run forever.
            pollfd p{input, POLLIN, 0};
            // The wait covers one poll, not the whole line: a signal or a partial line starts it
            // afresh.
            const int ready = ::poll(&p, 1, answerWaitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                // Bytes of an unfinished line stay in pending and begin the line returned by a
                // later call.
                timedOut = true;
                return std::nullopt;
            }
        }
        char buffer[256];
        const ssize_t n = ::read(input, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of input and read errors both set this for good, so later calls no longer read
            // the descriptor.
            inputEnded = true;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
    }
    // A last line without its end still counts.
    if (pending.empty()) return std::nullopt;
    // Swapping empties pending, so this unfinished line is delivered once and the next call
    // reports the end.
    std::string line;
    line.swap(pending);
    return line;
}

Button TerminalOperator::Message(const MessageRequest& request) {
    Write(Heading(request.style, request.caption) + "\n" + TextLines(request.text) + DetailLines(request.detail));
    int count = 0;
    ButtonList(ButtonsOfStyle(request.style), count);
    // With a single button there is nothing to decide, so no input line is consumed and piped
    // answers stay lined up with the real questions.
    if (count < 2) return Button::Ok;
    // A terminal shows what is typed; for other input the answer is written out, so that the
    // output shows which one was taken.
    const bool echo = input < 0 || !::isatty(input);
    for (;;) {
        Write(AnswerPrompt(request.style));
        bool timedOut = false;
        const std::optional<std::string> line = ReadLine(timedOut);
        if (!line) {
            const Button safe = SafeChoice(request.style);
            Write(std::string(ButtonText(safe)) +
                  (timedOut ? " (no answer within " + std::to_string(answerWaitMs / 1000) + " s)\n"
                            : std::string(" (end of input)\n")));
            return safe;
        }
        if (const std::optional<Button> answer = ParseAnswer(*line, request.style)) {
            if (echo) Write(std::string(ButtonText(*answer)) + "\n");
            return *answer;
        }
        if (echo) Write(Trimmed(*line) + "\n");
        Write("'" + Trimmed(*line) + "' is none of the answers.\n");
    }
}

std::optional<QString> TerminalOperator::Prompt(const PromptRequest& request) {
    Write("input: " + request.caption.toStdString() + "\n" + request.label.toStdString() + ": ");
    bool timedOut = false;
    const std::optional<std::string> line = ReadLine(timedOut);
    // An empty line is a valid, empty entry; only a missing line, by end of input or timeout,
    // counts as cancelled.
    if (!line) {
        Write("\n(cancelled: no input)\n");
        return std::nullopt;
    }
    return QString::fromStdString(Trimmed(*line));
}

std::optional<QString> TerminalOperator::OpenFile(const FileRequest& request) {
    Write("error: " + request.caption.toStdString() + "\nA file can only be chosen on a desktop.\n");
    return std::nullopt;
}

std::optional<QString> TerminalOperator::SaveFile(const FileRequest& request) { return OpenFile(request); }

bool TerminalOperator::Print(QPrinter&, const PrintRequest& request) {
    Write("error: " + request.caption.toStdString() + "\nPrinting needs a desktop.\n");
    return false;
}

int TerminalOperator::RunDialog(QDialog& dialog) {
    Write("error: " + dialog.windowTitle().toStdString() + "\nThis window needs a desktop.\n");
    return QDialog::Rejected;
}

Button EndOnAnyBoxOperator::Message(const MessageRequest& request) {
    std::fputs((Heading(request.style, request.caption) + "\n" + TextLines(request.text) + DetailLines(request.detail))
                   .c_str(),
               out);
    std::fputs("The unattended run ends: nobody can answer this message.\n", out);
    std::fflush(out);
    std::fflush(stdout);
    // Ends at once without returning to the caller or running destructors and atexit handlers;
    // buffered output could be lost too, hence the flushes above.
    std::_Exit(1);
}

bool NoDisplayChosen(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return false;
    }
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-platform", "--platform"})
            if (std::strcmp(argv[i], option) == 0) return false;
    return true;
}

void QuietToolkitNotes() {
    // The handler replaces Qt's own output for the whole process and drops debug, info and warning
    // texts. After a fatal message Qt still aborts once the handler returns.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
}
