#pragma once
// The operator-interaction service: every message box, question, text prompt, open or save file
// dialog, print dialog and modal dialog run of the programs goes through Operator(). By default it
// shows the real Qt dialogs; a test installs a ScriptedOperator (winkit/ui/testing) that records
// what was shown and answers from its script. Use it from the user-interface thread only.

#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QMessageBox;
class QPrinter;
class QWidget;

// Message box style bits (buttons in the low nibble, icon in the next, default button above).
namespace MessageKind {
inline constexpr unsigned Ok = 0x00;
inline constexpr unsigned OkCancel = 0x01;
inline constexpr unsigned AbortRetryIgnore = 0x02;
inline constexpr unsigned YesNoCancel = 0x03;
inline constexpr unsigned YesNo = 0x04;
inline constexpr unsigned RetryCancel = 0x05;
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned DefaultButton3 = 0x200;
inline constexpr unsigned ButtonsMask = 0x0F;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefaultButtonMask = 0xF00;
}  // namespace MessageKind

// The button that ended a message box (None: the box could not be shown).
enum class Button : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class MessageIcon { None, Error, Question, Warning, Information };
enum class MessageButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

MessageIcon IconOfStyle(unsigned style);
MessageButtons ButtonsOfStyle(unsigned style);  // unknown button codes show OK
// The buttons of a set in the order shown; count gives how many (1..3).
const Button* ButtonList(MessageButtons buttons, int& count);
bool Offers(MessageButtons buttons, Button b);
Button DefaultButtonOfStyle(unsigned style);
// "Ok", "Retry", "Warning", "AbortRetryIgnore" ... for failure texts and test output.
const char* ToString(Button b);
const char* ToString(MessageIcon i);
const char* ToString(MessageButtons b);

struct MessageRequest {
    QWidget* owner = nullptr;
    QString caption;
    QString text;
    unsigned style = 0;  // MessageKind bits as shown
    QString detail;      // a line under the text (what exactly failed); empty: none
};

// The message box the real operator shows for a request: its caption whole in the title bar,
// Escape and the close button answering as the box's buttons allow.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest& request);

struct PromptRequest {
    QWidget* owner = nullptr;
    QString caption;
    QString label;
    QString initialText;
    int maxLength = 0;  // 0: no limit
};

struct FileRequest {
    QWidget* owner = nullptr;
    QString caption;
    QString directory;
    QString fileName;              // proposed name
    QString filter;                // Qt filter list: "Template Files (*.tpl);;All Files (*)"
    QString defaultSuffix;         // added to a name typed without one: "tpl"
    bool confirmOverwrite = true;  // save dialogs only
};

class QFileDialog;
// The file dialog the real operator shows for a request (`save`: a save dialog): it widens to its
// file list's columns as the folder's entries come in, so no size, type or date is cut.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileRequest& request, bool save);

struct PrintRequest {
    QWidget* owner = nullptr;
    QString caption;
    bool allowPageRange = false;
};

class OperatorInteraction {
public:
    virtual ~OperatorInteraction();

    virtual Button Message(const MessageRequest& request) = 0;
    // The entered text, or nothing when the operator cancelled.
    virtual std::optional<QString> Prompt(const PromptRequest& request) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> OpenFile(const FileRequest& request) = 0;
    virtual std::optional<QString> SaveFile(const FileRequest& request) = 0;
    // True when the operator accepted; the printer then carries the chosen settings.
    virtual bool Print(QPrinter& printer, const PrintRequest& request) = 0;
    // Runs a modal dialog of the program (instead of exec()) and gives its result code.
    virtual int RunDialog(QDialog& dialog) = 0;
};

// The service in use: the one installed last, else the Qt dialogs.
OperatorInteraction& Operator();
// Installs a service (nullptr: back to the Qt dialogs); returns the one it replaces.
OperatorInteraction* SetOperator(OperatorInteraction* service);

// The real dialogs.
class QtOperator : public OperatorInteraction {
public:
    Button Message(const MessageRequest& request) override;
    std::optional<QString> Prompt(const PromptRequest& request) override;
    std::optional<QString> OpenFile(const FileRequest& request) override;
    std::optional<QString> SaveFile(const FileRequest& request) override;
    bool Print(QPrinter& printer, const PrintRequest& request) override;
    int RunDialog(QDialog& dialog) override;
};

// Short forms for the programs.
inline Button ShowMessage(QWidget* owner, unsigned style, const QString& caption, const QString& text) {
    return Operator().Message(MessageRequest{owner, caption, text, style, {}});
}
// The same with a line under the text.
inline Button ShowMessage(QWidget* owner, unsigned style, const QString& caption, const QString& text,
                          const QString& detail) {
    return Operator().Message(MessageRequest{owner, caption, text, style, detail});
}
int RunDialog(QDialog& dialog);
