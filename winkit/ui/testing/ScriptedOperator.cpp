/*
 * Stands in for the user in tests: a test queues the boxes and dialogs it expects, and each
 * request of the program is answered from that queue instead of by a person. A request becomes an
 * Interaction, Take compares it with the front of script_, and the expectation it returns supplies
 * the answer; the Interaction then stays in record_ for later questions and failure texts. The
 * operator is in force from its constructor to its destructor, which reports expectations still
 * queued and puts the previous operator back. The application object needed for widgets is made on
 * first demand and deleted after the last test.
 */
#include "winkit/ui/testing/ScriptedOperator.h"

#include "winkit/ui/WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

const char* ToString(DialogKind kind) {
    switch (kind) {
    case DialogKind::Message: return "message box";
    case DialogKind::Prompt: return "text prompt";
    case DialogKind::OpenFile: return "open file dialog";
    case DialogKind::SaveFile: return "save file dialog";
    case DialogKind::Print: return "print dialog";
    case DialogKind::Dialog: return "dialog";
    }
    return "?";
}

namespace {
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
}  // namespace

// One line for failure texts: what was shown, then after "->" what the program got back.
// "(unscripted)" marks an interaction that no expectation answered.
QString Interaction::Describe() const {
    QString s = QString::fromLatin1(ToString(kind));
    if (kind == DialogKind::Message)
        s += QStringLiteral(" [%1, %2]")
                 .arg(QString::fromLatin1(ToString(icon)), QString::fromLatin1(ToString(buttons)));
    s += QStringLiteral(" caption ") + Quoted(caption);
    if (!text.isEmpty()) s += QStringLiteral(" text ") + Quoted(text);
    if (!detail.isEmpty()) s += QStringLiteral(" detail ") + Quoted(detail);
    if (!expected) s += QStringLiteral(" (unscripted)");
    switch (kind) {
    case DialogKind::Message: s += QStringLiteral(" -> ") + QString::fromLatin1(ToString(button)); break;
    case DialogKind::Prompt:
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        // An absent reply reads "cancelled", while a reply of no characters reads as two quotation
        // marks, so the two stay distinct.
        s += QStringLiteral(" -> ") + (reply ? Quoted(*reply) : QStringLiteral("cancelled"));
        break;
    case DialogKind::Print:
    case DialogKind::Dialog: s += QStringLiteral(" -> %1").arg(result); break;
    }
    return s;
}

// GoogleTest finds this overload by argument-dependent lookup and uses it to print an Interaction
// in a failed assertion.
void PrintTo(const Interaction& i, std::ostream* os) { *os << i.Describe().toStdString(); }

// Like the other setters, fills an optional condition and returns the same object for chaining.
// Take skips conditions left unset. The object lives in script_, so the reference must not be used
// once the expectation has been used up or Verify has run.
Expectation& Expectation::Text(const QString& exact) {
    text_ = exact;
    return *this;
}
// Kept apart from the exact text: if both are set, both must hold.
Expectation& Expectation::TextContains(const QString& part) {
    textPart_ = part;
    return *this;
}
Expectation& Expectation::Detail(const QString& exact) {
    detail_ = exact;
    return *this;
}
Expectation& Expectation::Caption(const QString& exact) {
    caption_ = exact;
    return *this;
}
Expectation& Expectation::Icon(MessageIcon icon) {
    icon_ = icon;
    return *this;
}
Expectation& Expectation::Buttons(MessageButtons buttons) {
    buttons_ = buttons;
    return *this;
}
Expectation& Expectation::Style(unsigned style) {
    style_ = style;
    return *this;
}
Expectation& Expectation::Owner(const QWidget* owner) {
    owner_ = owner;
    return *this;
}
Expectation& Expectation::Answer(Button button) {
    answer_ = button;
    return *this;
}
// Undoes an earlier Cancel, so the last of the two calls decides.
Expectation& Expectation::AnswerText(const QString& text) {
    reply_ = text;
    cancel_ = false;
    return *this;
}
Expectation& Expectation::AnswerFile(const QString& path) {
    reply_ = path;
    cancel_ = false;
    return *this;
}
// Sets both outcomes because the kinds read different ones: prompts, file dialogs and printing
// look at cancel_, RunDialog only at result_.
Expectation& Expectation::Cancel() {
    cancel_ = true;
    result_ = QDialog::Rejected;
    return *this;
}
// A prompt accepted without AnswerText returns its initial text. A file dialog has no such
// fallback and needs AnswerFile to return a path.
Expectation& Expectation::Accept() {
    cancel_ = false;
    result_ = QDialog::Accepted;
    return *this;
}
// Runs only when the print dialog is accepted; a cancelled one leaves the printer untouched.
Expectation& Expectation::Configure(std::function<void(QPrinter&)> fn) {
    configure_ = std::move(fn);
    return *this;
}
// Decides whether the dialog really opens: with a handler RunDialog executes it, without one it
// only returns the scripted result.
Expectation& Expectation::Do(std::function<void(QDialog&)> fn) {
    do_ = std::move(fn);
    return *this;
}
Expectation& Expectation::Result(int result) {
    result_ = result;
    return *this;
}
// Matters only together with Do, since otherwise no event loop runs that could last too long.
Expectation& Expectation::Within(int milliseconds) {
    within_ = milliseconds;
    return *this;
}
// The callback gets the interaction before an answer is filled in and before it is recorded.
Expectation& Expectation::OnShow(std::function<void(const Interaction&)> fn) {
    onShow_ = std::move(fn);
    return *this;
}
// Counts below 1 become 1, so Times(0) still demands one appearance.
Expectation& Expectation::Times(int n) {
    times_ = n < 1 ? 1 : n;
    return *this;
}

// Lists only the conditions that were set; an owner condition is checked by Take but not printed
// here. The style is in hexadecimal: 36 reads "style 0x24".
QString Expectation::Describe() const {
    QString s = QString::fromLatin1(ToString(kind_));
    if (icon_ || buttons_)
        s += QStringLiteral(" [%1, %2]")
                 .arg(icon_ ? QString::fromLatin1(ToString(*icon_)) : QStringLiteral("any icon"),
                      buttons_ ? QString::fromLatin1(ToString(*buttons_)) : QStringLiteral("any buttons"));
    if (style_) s += QStringLiteral(" style 0x%1").arg(*style_, 0, 16);
    if (caption_) s += QStringLiteral(" caption ") + Quoted(*caption_);
    if (text_) s += QStringLiteral(" text ") + Quoted(*text_);
    if (textPart_) s += QStringLiteral(" text containing ") + Quoted(*textPart_);
    if (detail_) s += QStringLiteral(" detail ") + Quoted(*detail_);
    return s;
}

namespace {

using WatcherList = std::vector<std::pair<QString, std::function<void(QWidget&)>>>;

// Hands the show events of top-level widgets to the watchers, from the event loop just after.
class ShowFilter : public QObject {
public:
    // Shares the list with the operator, so a watcher added later is seen without installing the
    // filter again.
    explicit ShowFilter(std::shared_ptr<WatcherList> watchers) : watchers_(std::move(watchers)) {}

    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::Show || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        // Child widgets get show events too; only windows are matched.
        if (!w->isWindow()) return false;
        for (const auto& [name, fn] : *watchers_) {
            if (name != w->objectName() && name != w->windowTitle()) continue;
            QPointer<QWidget> guard(w);
            // The show event arrives while the window is still being shown, so the call waits for
            // the event loop. With w as context the call is dropped if the window dies first, and
            // fn is copied because the list may grow and move its elements meanwhile.
            QTimer::singleShot(0, w, [guard, fn = fn] {
                if (guard) fn(*guard);
            });
        }
        // Passes the event on in every case; returning true would keep it from the widget.
        return false;
    }

private:
    std::shared_ptr<WatcherList> watchers_;
};

// Picks an answer when the script gives no usable one, trying the declining buttons first: a Yes
// and No box gets No, and OK is reached only if Cancel, No and Abort are not offered.
Button SafeAnswer(MessageButtons buttons) {
    for (Button b : {Button::Cancel, Button::No, Button::Abort, Button::Ok})
        if (Offers(buttons, b)) return b;
    return Button::Ok;
}

}  // namespace

// The application must exist before the operator is used. The operator replaced here is kept for
// the destructor, so nested operators must be destroyed in reverse order.
ScriptedOperator::ScriptedOperator() : previous_(nullptr), watchers_(std::make_shared<WatcherList>()) {
    EnsureTestApplication();
    previous_ = SetOperator(this);
}

ScriptedOperator::~ScriptedOperator() {
    // The filter goes before its members do; qApp is null if the application has already been
    // deleted.
    if (showFilter_ && qApp) qApp->removeEventFilter(showFilter_.get());
    Verify();
    SetOperator(previous_);
}

// Expectations are met in the order they are added. The caller refines the queued element itself
// through the returned reference.
Expectation& ScriptedOperator::Add(DialogKind kind) {
    script_.emplace_back(kind);
    return script_.back();
}

Expectation& ScriptedOperator::ExpectMessage(const QString& exactText) {
    Expectation& e = Add(DialogKind::Message);
    // No text given means that a message with any text is accepted.
    if (!exactText.isEmpty()) e.Text(exactText);
    return e;
}

Expectation& ScriptedOperator::ExpectPrompt(const QString& label) {
    Expectation& e = Add(DialogKind::Prompt);
    if (!label.isEmpty()) e.Text(label);
    return e;
}

Expectation& ScriptedOperator::ExpectOpenFile() { return Add(DialogKind::OpenFile); }
Expectation& ScriptedOperator::ExpectSaveFile() { return Add(DialogKind::SaveFile); }
Expectation& ScriptedOperator::ExpectPrint() { return Add(DialogKind::Print); }

// The name goes into the text condition, which Take compares with the dialog's object name and
// then its title.
Expectation& ScriptedOperator::ExpectDialog(const QString& objectNameOrTitle) {
    return Add(DialogKind::Dialog).Text(objectNameOrTitle);
}

// Used by Message alone, and only once the script is empty; a queued expectation comes first.
void ScriptedOperator::OtherwiseAnswer(Button button) { otherwise_ = button; }

void ScriptedOperator::WhenShown(const QString& objectNameOrTitle, std::function<void(QWidget&)> fn) {
    watchers_->emplace_back(objectNameOrTitle, std::move(fn));
    if (!showFilter_) {
        showFilter_ = std::make_unique<ShowFilter>(watchers_);
        // Installed on the application, so it sees the events of every window, whoever creates it.
        qApp->installEventFilter(showFilter_.get());
    }
}

std::vector<Interaction> ScriptedOperator::Messages() const {
    std::vector<Interaction> out;
    for (const auto& i : record_)
        if (i.kind == DialogKind::Message) out.push_back(i);
    return out;
}

std::vector<QString> ScriptedOperator::MessageTexts() const {
    std::vector<QString> out;
    for (const auto& i : record_)
        if (i.kind == DialogKind::Message) out.push_back(i.text);
    return out;
}

int ScriptedOperator::Count(DialogKind kind) const {
    int n = 0;
    for (const auto& i : record_) n += i.kind == kind ? 1 : 0;
    return n;
}

QString ScriptedOperator::Describe() const {
    QString s;
    for (std::size_t i = 0; i < record_.size(); ++i)
        s += QStringLiteral("  %1. ").arg(i + 1) + record_[i].Describe() + QLatin1Char('\n');
    return s.isEmpty() ? QStringLiteral("  (nothing shown)\n") : s;
}

// ADD_FAILURE marks the test failed but does not leave the function, so the caller can still hand
// the program an answer.
void ScriptedOperator::Fail(const QString& what) const {
    ADD_FAILURE() << what.toStdString() << "\nShown so far:\n" << Describe().toStdString();
}

// Reports what is left of each expectation: Times(3) met twice gives "(1 left)". Clearing the
// script keeps the destructor from reporting the same ones again after an explicit call.
void ScriptedOperator::Verify() {
    for (const auto& e : script_)
        Fail(QStringLiteral("Scripted %1 never appeared (%2 left)").arg(e.Describe()).arg(e.times_));
    script_.clear();
}

// Compares with the front expectation only. Nothing is returned in two cases: an empty script,
// which the caller reports, and a wrong kind, reported here. After wrong conditions the
// expectation is still returned, so its scripted answer is used although the test has failed.
std::optional<Expectation> ScriptedOperator::Take(const Interaction& shown) {
    if (script_.empty()) return std::nullopt;
    Expectation& e = script_.front();
    // A wrong kind leaves the expectation queued, so it can still match a later request.
    if (e.kind_ != shown.kind) {
        Fail(QStringLiteral("Expected %1, but this appeared: %2").arg(e.Describe(), shown.Describe()));
        return std::nullopt;
    }
    QStringList wrong;
    // A dialog is named by its object name; its title is accepted as well.
    if (e.text_ && *e.text_ != shown.text && !(shown.kind == DialogKind::Dialog && *e.text_ == shown.caption))
        wrong << QStringLiteral("text");
    if (e.textPart_ && !shown.text.contains(*e.textPart_)) wrong << QStringLiteral("text");
    if (e.caption_ && *e.caption_ != shown.caption) wrong << QStringLiteral("caption");
    if (e.detail_ && *e.detail_ != shown.detail) wrong << QStringLiteral("detail");
    if (e.icon_ && *e.icon_ != shown.icon) wrong << QStringLiteral("icon");
    if (e.buttons_ && *e.buttons_ != shown.buttons) wrong << QStringLiteral("buttons");
    if (e.style_ && *e.style_ != shown.style) wrong << QStringLiteral("style 0x%1").arg(shown.style, 0, 16);
    if (e.owner_ && *e.owner_ != shown.owner) wrong << QStringLiteral("owner");
    if (!wrong.isEmpty()) {
        // Text and TextContains can both fail, yet "text" is named once.
        wrong.removeDuplicates();
        Fail(QStringLiteral("Wrong %1.\n  expected: %2\n  shown:    %3")
                 .arg(wrong.join(QStringLiteral(", ")), e.Describe(), shown.Describe()));
    }
    // A mismatch still uses up the expectation, so that the rest of the script stays in step.
    Expectation taken = e;
    // Removal destroys the element e refers to, hence the copy above. With Times(3) the count goes
    // 2, 1, 0 and the third match removes it.
    if (--e.times_ <= 0) script_.pop_front();
    return taken;
}

Button ScriptedOperator::Message(const MessageRequest& request) {
    Interaction shown;
    shown.kind = DialogKind::Message;
    shown.owner = request.owner;
    shown.caption = request.caption;
    shown.text = request.text;
    shown.detail = request.detail;
    shown.style = request.style;
    shown.icon = IconOfStyle(request.style);
    shown.buttons = ButtonsOfStyle(request.style);

    // Boxes beyond the script are no failure if OtherwiseAnswer was called. If the box lacks that
    // button, its default button is taken: a Yes given for an OK box becomes that box's default.
    if (script_.empty() && otherwise_) {
        shown.button = Offers(shown.buttons, *otherwise_) ? *otherwise_ : DefaultButtonOfStyle(request.style);
        shown.expected = false;
        record_.push_back(shown);
        return shown.button;
    }
    const std::optional<Expectation> e = Take(shown);
    if (!e) {
        // An empty script here means there was nothing to match; after a wrong kind the script
        // still holds the expectation, and Take has already reported it.
        if (script_.empty()) Fail(QStringLiteral("Unexpected ") + shown.Describe());
        shown.expected = false;
        shown.button = SafeAnswer(shown.buttons);
        record_.push_back(shown);
        return shown.button;
    }
    if (e->onShow_) e->onShow_(shown);
    shown.button = e->answer_ ? *e->answer_ : DefaultButtonOfStyle(request.style);
    // A button the box does not have could not come from a real user, so it fails the test and is
    // replaced.
    if (!Offers(shown.buttons, shown.button)) {
        Fail(QStringLiteral("The script answers %1, but the box offers %2: %3")
                 .arg(QString::fromLatin1(ToString(shown.button)), QString::fromLatin1(ToString(shown.buttons)),
                      shown.Describe()));
        shown.button = SafeAnswer(shown.buttons);
    }
    // Recorded after OnShow, so a box opened from that callback comes earlier in the record.
    record_.push_back(shown);
    return shown.button;
}

std::optional<QString> ScriptedOperator::Prompt(const PromptRequest& request) {
    Interaction shown;
    shown.kind = DialogKind::Prompt;
    shown.owner = request.owner;
    shown.caption = request.caption;
    shown.text = request.label;
    const std::optional<Expectation> e = Take(shown);
    if (!e) {
        if (script_.empty()) Fail(QStringLiteral("Unexpected ") + shown.Describe());
        shown.expected = false;
        record_.push_back(shown);
        return std::nullopt;
    }
    if (e->onShow_) e->onShow_(shown);
    if (!e->cancel_) {
        // Without a scripted text the user is taken to confirm the initial one.
        QString reply = e->reply_.value_or(request.initialText);
        // A limit of 3 turns "ABCDE" into "ABC"; 0 or less means no limit.
        if (request.maxLength > 0) reply.truncate(request.maxLength);  // the field takes no more
        shown.reply = reply;
    }
    record_.push_back(shown);
    return shown.reply;
}

// Serves both file dialogs. Directory, file name and filter are recorded for the test to look at,
// but Take does not compare them.
std::optional<QString> ScriptedOperator::FileDialog(DialogKind kind, const FileRequest& request) {
    Interaction shown;
    shown.kind = kind;
    shown.owner = request.owner;
    shown.caption = request.caption;
    shown.directory = request.directory;
    shown.fileName = request.fileName;
    shown.filter = request.filter;
    const std::optional<Expectation> e = Take(shown);
    if (!e) {
        if (script_.empty()) Fail(QStringLiteral("Unexpected ") + shown.Describe());
        shown.expected = false;
        record_.push_back(shown);
        return std::nullopt;
    }
    if (e->onShow_) e->onShow_(shown);
    // Without a scripted path the program gets no reply, just as after Cancel.
    if (!e->cancel_ && e->reply_) shown.reply = *e->reply_;
    record_.push_back(shown);
    return shown.reply;
}

std::optional<QString> ScriptedOperator::OpenFile(const FileRequest& request) {
    return FileDialog(DialogKind::OpenFile, request);
}

std::optional<QString> ScriptedOperator::SaveFile(const FileRequest& request) {
    return FileDialog(DialogKind::SaveFile, request);
}

bool ScriptedOperator::Print(QPrinter& printer, const PrintRequest& request) {
    Interaction shown;
    shown.kind = DialogKind::Print;
    shown.owner = request.owner;
    shown.caption = request.caption;
    const std::optional<Expectation> e = Take(shown);
    if (!e) {
        if (script_.empty()) Fail(QStringLiteral("Unexpected ") + shown.Describe());
        shown.expected = false;
        record_.push_back(shown);
        return false;
    }
    if (e->onShow_) e->onShow_(shown);
    const bool accepted = !e->cancel_;
    // Runs before returning, so the program finds the chosen settings in its printer.
    if (accepted && e->configure_) e->configure_(printer);
    shown.result = accepted ? 1 : 0;
    record_.push_back(shown);
    return accepted;
}

// Either answers for the dialog without showing it, or, with a Do handler, runs it and returns the
// code it closed with.
int ScriptedOperator::RunDialog(QDialog& dialog) {
    Interaction shown;
    shown.kind = DialogKind::Dialog;
    shown.owner = dialog.parentWidget();
    shown.caption = dialog.windowTitle();
    shown.text = dialog.objectName();
    const std::optional<Expectation> e = Take(shown);
    if (!e) {
        if (script_.empty()) Fail(QStringLiteral("Unexpected ") + shown.Describe());
        shown.expected = false;
        shown.result = QDialog::Rejected;
        record_.push_back(shown);
        return shown.result;
    }
    if (e->onShow_) e->onShow_(shown);
    // Recorded before the dialog runs, so boxes it opens follow it in the record. Those can make
    // record_ reallocate, so the entry is found again by index rather than by reference.
    const std::size_t index = record_.size();
    record_.push_back(shown);
    if (!e->do_) {
        // With no result scripted the dialog counts as rejected.
        record_[index].result = e->result_.value_or(QDialog::Rejected);
        return record_[index].result;
    }

    // Run the dialog in its own event loop as the program would, with the handler inside it.
    bool timedOut = false;
    // The handler may close or even delete the dialog, so the pointer is tested before each use.
    QPointer<QDialog> guard(&dialog);
    auto handler = e->do_;
    const std::optional<int> result = e->result_;
    // Queued before exec() and run by its event loop, when the dialog is showing. If the handler
    // closes the dialog, that code stands; otherwise the scripted result closes it. With neither,
    // it stays open until the time limit.
    QTimer::singleShot(0, &dialog, [guard, handler, result] {
        if (!guard || !guard->isVisible()) return;
        handler(*guard);
        if (guard && guard->isVisible() && result) guard->done(*result);
    });
    QTimer limit;
    limit.setSingleShot(true);
    // Rejecting ends exec(), so a forgotten dialog fails the test instead of hanging it.
    QObject::connect(&limit, &QTimer::timeout, &dialog, [&dialog, &timedOut] {
        timedOut = true;
        dialog.reject();
    });
    limit.start(e->within_);
    const int code = dialog.exec();
    limit.stop();
    if (timedOut) Fail(QStringLiteral("Dialog %1 was still open after %2 ms").arg(Quoted(shown.text)).arg(e->within_));
    // Stores the code exec() returned, which can differ from the scripted result.
    record_[index].result = code;
    return code;
}

namespace {

// QApplication keeps referring to argc and argv for its whole life, so they have static storage.
int g_argc = 1;
char g_arg0[] = "winkit-test";
char* g_argv[] = {g_arg0, nullptr};

// Set only if EnsureTestApplication made the application; one created by the test program is not
// deleted here.
QApplication* g_app = nullptr;

// Creates the application before the first test and deletes it after the last, before static
// objects are destroyed.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureTestApplication(); }
    void TearDown() override {
        delete g_app;
        g_app = nullptr;
    }
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest owns the object and
// deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

// Can be called repeatedly: an existing application is kept as it is, without the window fitting
// below.
void EnsureTestApplication() {
    if (QApplication::instance()) return;
    // Must precede the constructor, which reads the variable to load the platform. A value already
    // set, such as the one from UseScreenConfiguration, is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(g_argc, g_argv);
    InstallWindowFit();  // as both programs do
}
