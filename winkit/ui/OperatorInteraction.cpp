/*
 * Puts messages, prompts, file dialogs and print dialogs before the operator through a service
 * that can be exchanged. Operator() yields the installed service, or the built-in QtOperator when
 * there is none. For a message, the style bits are split into icon, button set and default button;
 * ButtonList then serves both to fill the box and to translate the clicked button back.
 * MakeMessageBox and MakeFileDialog only build and prepare a dialog, and the QtOperator methods
 * run it and turn the outcome into a Button or an optional value.
 */
#include "winkit/ui/OperatorInteraction.h"

#include "winkit/ui/WindowFit.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QListView>
#include <QStyle>
#include <QScreen>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <atomic>

OperatorInteraction::~OperatorInteraction() = default;

namespace {

// Built on the first call and kept until the program ends, so the reference handed out by
// Operator() stays valid.
QtOperator& QtDialogs() {
    static QtOperator qt;
    return qt;
}

// Null stands for the Qt dialogs. The pointer is not owned: whoever installs a service keeps it
// alive until it is replaced.
std::atomic<OperatorInteraction*> g_installed{nullptr};

// These arrays have static lifetime because ButtonList hands out pointers to them. Their order
// also decides which button a default-button number selects.
constexpr Button kOk[] = {Button::Ok};
constexpr Button kOkCancel[] = {Button::Ok, Button::Cancel};
constexpr Button kAbortRetryIgnore[] = {Button::Abort, Button::Retry, Button::Ignore};
constexpr Button kYesNoCancel[] = {Button::Yes, Button::No, Button::Cancel};
constexpr Button kYesNo[] = {Button::Yes, Button::No};
constexpr Button kRetryCancel[] = {Button::Retry, Button::Cancel};

QMessageBox::StandardButton ToQt(Button b) {
    switch (b) {
    case Button::Ok: return QMessageBox::Ok;
    case Button::Cancel: return QMessageBox::Cancel;
    case Button::Abort: return QMessageBox::Abort;
    case Button::Retry: return QMessageBox::Retry;
    case Button::Ignore: return QMessageBox::Ignore;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    case Button::None: break;
    }
    // Button::None ends here, as it has no button in a box.
    return QMessageBox::NoButton;
}

// A box without Cancel (other than OK alone) cannot be dismissed by Escape or its close box.
class MessageBoxView : public QMessageBox {
public:
    MessageBoxView(QWidget* owner, bool escapable) : QMessageBox(owner), escapable_(escapable) {}

protected:
    void showEvent(QShowEvent* e) override {
        // The box sizes itself from its text alone (a fixed size, set as it is shown): a short text
        // under a long caption widens the text so the title bar shows the caption whole.
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label && layout()) {
            // Settles the layout first, since the label's position is read just below.
            layout()->activate();
            // The text reaches to the right margin: from where it starts to the caption's end.
            const int wide = CaptionWidth(*this) - layout()->contentsMargins().right() - label->x();
            if (wide > label->minimumSizeHint().width()) label->setMinimumWidth(wide);
        }
        // The base class fixes the box's size here, so the label's minimum width has to be in
        // place before.
        QMessageBox::showEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && !escapable_) {
            // Accepted so that the key counts as handled and does not travel on to the parent.
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!escapable_) {
            // An ignored close event leaves the box open, so one of its buttons has to be pressed.
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }

private:
    bool escapable_;
};

}  // namespace

MessageIcon IconOfStyle(unsigned style) {
    // The icon is a code in the whole nibble and not a set of flags: 0x30 contains the bits of
    // 0x10 and 0x20 but means the warning icon.
    switch (style & MessageKind::IconMask) {
    case MessageKind::IconError: return MessageIcon::Error;
    case MessageKind::IconQuestion: return MessageIcon::Question;
    case MessageKind::IconWarning: return MessageIcon::Warning;
    case MessageKind::IconInformation: return MessageIcon::Information;
    default: return MessageIcon::None;
    }
}

MessageButtons ButtonsOfStyle(unsigned style) {
    switch (style & MessageKind::ButtonsMask) {
    case MessageKind::OkCancel: return MessageButtons::OkCancel;
    case MessageKind::AbortRetryIgnore: return MessageButtons::AbortRetryIgnore;
    case MessageKind::YesNoCancel: return MessageButtons::YesNoCancel;
    case MessageKind::YesNo: return MessageButtons::YesNo;
    case MessageKind::RetryCancel: return MessageButtons::RetryCancel;
    default: return MessageButtons::Ok;
    }
}

// The returned array is static and must not be freed; count is set on every path.
const Button* ButtonList(MessageButtons buttons, int& count) {
    switch (buttons) {
    case MessageButtons::OkCancel: count = 2; return kOkCancel;
    case MessageButtons::AbortRetryIgnore: count = 3; return kAbortRetryIgnore;
    case MessageButtons::YesNoCancel: count = 3; return kYesNoCancel;
    case MessageButtons::YesNo: count = 2; return kYesNo;
    case MessageButtons::RetryCancel: count = 2; return kRetryCancel;
    case MessageButtons::Ok: break;
    }
    count = 1;
    return kOk;
}

bool Offers(MessageButtons buttons, Button b) {
    int count = 0;
    const Button* list = ButtonList(buttons, count);
    for (int i = 0; i < count; ++i)
        if (list[i] == b) return true;
    return false;
}

Button DefaultButtonOfStyle(unsigned style) {
    int count = 0;
    const Button* list = ButtonList(ButtonsOfStyle(style), count);
    // The third nibble is the index into the button list. Style 0x104 is Yes and No with index 1,
    // so No is the default; 0x204 gives index 2, past the end of two buttons, and falls back to
    // Yes.
    const int index = static_cast<int>((style & MessageKind::DefaultButtonMask) >> 8);
    return list[index < count ? index : 0];
}

const char* ToString(Button b) {
    switch (b) {
    case Button::None: return "None";
    case Button::Ok: return "Ok";
    case Button::Cancel: return "Cancel";
    case Button::Abort: return "Abort";
    case Button::Retry: return "Retry";
    case Button::Ignore: return "Ignore";
    case Button::Yes: return "Yes";
    case Button::No: return "No";
    }
    // Reached only by a value outside the named ones, such as a number cast to Button.
    return "?";
}

const char* ToString(MessageIcon i) {
    switch (i) {
    case MessageIcon::None: return "no icon";
    case MessageIcon::Error: return "Error";
    case MessageIcon::Question: return "Question";
    case MessageIcon::Warning: return "Warning";
    case MessageIcon::Information: return "Information";
    }
    return "?";
}

const char* ToString(MessageButtons b) {
    switch (b) {
    case MessageButtons::Ok: return "Ok";
    case MessageButtons::OkCancel: return "OkCancel";
    case MessageButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case MessageButtons::YesNoCancel: return "YesNoCancel";
    case MessageButtons::YesNo: return "YesNo";
    case MessageButtons::RetryCancel: return "RetryCancel";
    }
    return "?";
}

OperatorInteraction& Operator() {
    // Loaded once, so the test and the dereference use the same pointer even if the service is
    // exchanged in between.
    OperatorInteraction* s = g_installed.load();
    return s ? *s : QtDialogs();
}

// Swaps in one step and returns the previous service, null if the Qt dialogs were in use; passing
// that result back later restores the earlier state. Nothing is deleted.
OperatorInteraction* SetOperator(OperatorInteraction* service) { return g_installed.exchange(service); }

int RunDialog(QDialog& dialog) { return Operator().RunDialog(dialog); }

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest& request) {
    const MessageButtons set = ButtonsOfStyle(request.style);
    // Yes and No, or Abort, Retry and Ignore, have no neutral answer, so such a box ends only
    // through one of its buttons.
    const bool escapable = Offers(set, Button::Cancel) || set == MessageButtons::Ok;
    auto made = std::make_unique<MessageBoxView>(request.owner, escapable);
    QMessageBox& box = *made;
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    if (!request.detail.isEmpty()) box.setInformativeText(request.detail);
    switch (IconOfStyle(request.style)) {
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    int count = 0;
    const Button* list = ButtonList(set, count);
    for (int i = 0; i < count; ++i) box.addButton(ToQt(list[i]));
    // The default and escape buttons are looked up among those already in the box, so they must be
    // set after the loop that adds them.
    box.setDefaultButton(ToQt(DefaultButtonOfStyle(request.style)));
    // Escape answers Cancel where there is one, and OK on a box with OK alone.
    if (Offers(set, Button::Cancel))
        box.setEscapeButton(ToQt(Button::Cancel));
    else if (set == MessageButtons::Ok)
        box.setEscapeButton(ToQt(Button::Ok));
    return made;
}

Button QtOperator::Message(const MessageRequest& request) {
    const std::unique_ptr<QMessageBox> made = MakeMessageBox(request);
    QMessageBox& box = *made;
    int count = 0;
    const Button* list = ButtonList(ButtonsOfStyle(request.style), count);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no clicked button there is no answer to report, and the caller gets None.
    if (!clicked) return Button::None;
    const auto standard = box.standardButton(clicked);
    // Searches the same list the box was filled from, so the answer is one of the buttons offered.
    for (int i = 0; i < count; ++i)
        if (ToQt(list[i]) == standard) return list[i];
    return Button::None;
}

std::optional<QString> QtOperator::Prompt(const PromptRequest& request) {
    QInputDialog dialog(request.owner);
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.label);
    dialog.setTextValue(request.initialText);
    if (request.maxLength > 0)
        if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(request.maxLength);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An empty text that was accepted comes back as an empty string, distinct from the nullopt of
    // a cancelled prompt.
    return dialog.textValue();
}

namespace {

// Each column of the file list at least as wide as its widest entry and heading, the dialog wider
// by what they need beyond the list (up to the screen); never narrower than it was.
void FitFileColumns(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // A native file dialog has no such tree, and nothing is fitted then.
    if (!tree || !tree->model()) return;
    QHeaderView* header = tree->header();
    int need = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (tree->isColumnHidden(c)) continue;
        const int width =
            std::max(static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(c), header->sectionSizeHint(c));
        // Columns are only ever widened here, so a repeated run keeps a column the operator made
        // wider.
        if (tree->columnWidth(c) < width) tree->setColumnWidth(c, width);
        need += tree->columnWidth(c);
    }
    // The places at the left as wide as their names.
    if (auto* side = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        side->setMinimumWidth(static_cast<const QAbstractItemView*>(side)->sizeHintForColumn(0) +
                              2 * side->frameWidth() + side->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // What the columns need beyond the visible list: 700 against a viewport of 520 gives 180, so a
    // dialog 640 wide asks for 820.
    const int grow = need - tree->viewport()->width();
    if (grow <= 0) return;
    int width = dialog.width() + grow;
    const QScreen* screen = dialog.screen();
    // Its frame inside the screen's work area (a narrow or high-DPI screen: the list scrolls).
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int frame = dialog.frameGeometry().width() - dialog.width();
    // The dialog's width leaves out its frame, so the frame is taken off the limit: a work area of
    // 800 and a frame of 16 allow 784.
    if (screen) width = std::min(width, area.width() - frame);
    if (width <= dialog.width()) return;
    dialog.resize(width, dialog.height());
    // Checked after the resize, which may have pushed the right edge off the work area. The dialog
    // then moves left until its frame ends at the area's last column, but not beyond the left
    // edge.
    if (screen && dialog.frameGeometry().right() > area.right())
        dialog.move(std::max(area.left(), area.right() + 1 - dialog.frameGeometry().width()), dialog.y());
}

std::optional<QString> RunFileDialog(const FileRequest& request, bool save) {
    const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(request, save);
    // Accepting without any selected file counts as a cancel, which also keeps front() off an
    // empty list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().front();
}

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(const FileRequest& request, bool save) {
    auto dialog = std::make_unique<QFileDialog>(request.owner, request.caption, request.directory, request.filter);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; opening takes only one that does.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's option is the negative of the request's flag, hence the inversion.
    if (save) dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
    // Its tool buttons as large as their icons and frames ask.
    for (QToolButton* button : dialog->findChildren<QToolButton*>()) button->setMinimumSize(button->sizeHint());
    // The folder's entries and their types come in after the dialog is up.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->model()) {
        QFileDialog* d = dialog.get();
        // Captures the plain pointer because the unique_ptr is moved out to the caller. The dialog
        // is also the context object of the connections and the timer below, so they end with it
        // and never call into a deleted dialog.
        const auto fit = [d] { FitFileColumns(*d); };
        // Queued, so the columns are measured once control is back in the event loop and not in
        // the middle of the model's change.
        QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, d, fit, Qt::QueuedConnection);
        QObject::connect(tree->model(), &QAbstractItemModel::dataChanged, d, fit, Qt::QueuedConnection);
        QObject::connect(tree->model(), &QAbstractItemModel::layoutChanged, d, fit, Qt::QueuedConnection);
        // Entries the file system had at hand came in before these connections.
        QTimer::singleShot(0, d, fit);
    }
    return dialog;
}

std::optional<QString> QtOperator::OpenFile(const FileRequest& request) { return RunFileDialog(request, false); }

std::optional<QString> QtOperator::SaveFile(const FileRequest& request) { return RunFileDialog(request, true); }

bool QtOperator::Print(QPrinter& printer, const PrintRequest& request) {
    QPrintDialog dialog(&printer, request.owner);
    if (!request.caption.isEmpty()) dialog.setWindowTitle(request.caption);
    // Set either way, so the result does not depend on the dialog's initial options.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, request.allowPageRange);
    return dialog.exec() == QDialog::Accepted;
}

// Calls exec() directly: the free RunDialog goes through Operator() and would come back to this
// method.
int QtOperator::RunDialog(QDialog& dialog) { return dialog.exec(); }
