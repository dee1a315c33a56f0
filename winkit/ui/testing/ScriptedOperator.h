#pragma once
// ScriptedOperator: the operator of a test. Constructed, it replaces the real dialogs (and puts the
// previous service back when destroyed). Each message box, prompt, file dialog, print dialog and
// RunDialog call is matched against the script in order, recorded, and answered from the script.
// A dialog the script did not expect, a mismatch, or a scripted answer left over at the end is a
// test failure that names what was shown.
//
//   ScriptedOperator op;
//   op.ExpectMessage("Place a 4-mil sheet in the input hopper.").Icon(MessageIcon::Information).Answer(Button::Ok);
//   op.ExpectMessage().TextContains("Checksum error").Answer(Button::Retry);
//   op.ExpectOpenFile().Caption("Open Template").AnswerFile(dir.filePath("a.tpl"));
//   op.ExpectDialog("READVERIFICATIONSETUP").Do([](QDialog& d) { ...; d.accept(); });
//   RunTheProcedure();
//   EXPECT_EQ(op.Record().back().text, "Download complete.");

#include "winkit/ui/OperatorInteraction.h"

#include <QString>

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

enum class DialogKind { Message, Prompt, OpenFile, SaveFile, Print, Dialog };
const char* ToString(DialogKind kind);

// One dialog as it was shown and answered.
struct Interaction {
    DialogKind kind = DialogKind::Message;
    const QWidget* owner = nullptr;
    QString caption;
    QString text;        // message text, prompt label, or the dialog's object name
    QString detail;      // messages: the line under the text
    unsigned style = 0;  // messages: the MessageKind bits shown
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QString directory;  // file dialogs
    QString fileName;
    QString filter;
    // The answer given.
    Button button = Button::None;  // messages
    std::optional<QString> reply;  // prompt text or chosen file; nothing when cancelled
    int result = 0;                // dialogs: their result code; print: 1 accepted, 0 cancelled
    bool expected = true;          // false when nothing in the script matched

    QString Describe() const;
};
void PrintTo(const Interaction& i, std::ostream* os);

class Expectation {
public:
    explicit Expectation(DialogKind kind) : kind_(kind) {}

    // What must be shown (each is checked only when given).
    Expectation& Text(const QString& exact);
    Expectation& TextContains(const QString& part);
    Expectation& Caption(const QString& exact);
    Expectation& Detail(const QString& exact);  // messages: the line under the text ("" for none)
    Expectation& Icon(MessageIcon icon);
    Expectation& Buttons(MessageButtons buttons);
    Expectation& Style(unsigned style);  // all the MessageKind bits
    Expectation& Owner(const QWidget* owner);

    // How to answer. A message without Answer gets its default button, a prompt without AnswerText its
    // proposed text, a print dialog is accepted, a file dialog without AnswerFile is cancelled.
    Expectation& Answer(Button button);
    Expectation& AnswerText(const QString& text);
    Expectation& AnswerFile(const QString& path);
    Expectation& Cancel();
    Expectation& Accept();
    Expectation& Configure(std::function<void(QPrinter&)> fn);  // print: set up the printer
    // Dialogs: runs fn inside the dialog's own event loop once it is showing; fn fills fields and
    // ends it (d.accept(), QTest::mouseClick ...). Without Do the dialog is not shown at all and
    // RunDialog returns Result (default Rejected, or Accepted after Accept()).
    Expectation& Do(std::function<void(QDialog&)> fn);
    Expectation& Result(int result);
    Expectation& Within(int milliseconds);  // how long a Do'd dialog may stay open (default 10000)
    // Runs when the dialog appears, before it is answered (e.g. to change a simulated scanner).
    Expectation& OnShow(std::function<void(const Interaction&)> fn);
    // The same expectation for n consecutive dialogs.
    Expectation& Times(int n);

    QString Describe() const;

private:
    friend class ScriptedOperator;
    DialogKind kind_;
    std::optional<QString> text_;
    std::optional<QString> textPart_;
    std::optional<QString> caption_;
    std::optional<QString> detail_;
    std::optional<MessageIcon> icon_;
    std::optional<MessageButtons> buttons_;
    std::optional<unsigned> style_;
    std::optional<const QWidget*> owner_;
    std::optional<Button> answer_;
    std::optional<QString> reply_;
    bool cancel_ = false;
    std::optional<int> result_;
    std::function<void(QPrinter&)> configure_;
    std::function<void(QDialog&)> do_;
    std::function<void(const Interaction&)> onShow_;
    int within_ = 10000;
    int times_ = 1;
};

class ScriptedOperator : public OperatorInteraction {
public:
    ScriptedOperator();
    ~ScriptedOperator() override;
    ScriptedOperator(const ScriptedOperator&) = delete;
    ScriptedOperator& operator=(const ScriptedOperator&) = delete;

    Expectation& ExpectMessage(const QString& exactText = {});
    Expectation& ExpectPrompt(const QString& label = {});
    Expectation& ExpectOpenFile();
    Expectation& ExpectSaveFile();
    Expectation& ExpectPrint();
    Expectation& ExpectDialog(const QString& objectNameOrTitle);

    // Once the script is used up, further message boxes get this answer (or their default button
    // when they do not offer it) and are recorded without a failure.
    void OtherwiseAnswer(Button button);
    // Runs fn (from the event loop, just after) every time a top-level widget with this object name
    // or title is shown: drives modeless windows and dialogs not run through RunDialog.
    void WhenShown(const QString& objectNameOrTitle, std::function<void(QWidget&)> fn);

    const std::vector<Interaction>& Record() const { return record_; }
    std::vector<Interaction> Messages() const;
    std::vector<QString> MessageTexts() const;
    int Count(DialogKind kind) const;
    bool Done() const { return script_.empty(); }
    std::size_t Pending() const { return script_.size(); }
    // Reports every scripted dialog that did not appear and drops it (also done by the destructor).
    void Verify();
    // The whole record, one line a dialog, for failure messages.
    QString Describe() const;

    Button Message(const MessageRequest& request) override;
    std::optional<QString> Prompt(const PromptRequest& request) override;
    std::optional<QString> OpenFile(const FileRequest& request) override;
    std::optional<QString> SaveFile(const FileRequest& request) override;
    bool Print(QPrinter& printer, const PrintRequest& request) override;
    int RunDialog(QDialog& dialog) override;

private:
    using WatcherList = std::vector<std::pair<QString, std::function<void(QWidget&)>>>;
    Expectation& Add(DialogKind kind);
    std::optional<Expectation> Take(const Interaction& shown);
    void Fail(const QString& what) const;
    std::optional<QString> FileDialog(DialogKind kind, const FileRequest& request);

    OperatorInteraction* previous_;
    std::deque<Expectation> script_;
    std::vector<Interaction> record_;
    std::optional<Button> otherwise_;
    std::shared_ptr<WatcherList> watchers_;
    std::unique_ptr<QObject> showFilter_;
};

// Creates the QApplication of a test program once (also done by the test environment of this
// library before the first test runs).
void EnsureTestApplication();
