#include "winkit/ui/DialogText.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QVariant>

namespace {
constexpr char kIdProperty[] = "controlId";
}

void SetDlgItemId(QWidget* control, int id) {
    if (control) control->setProperty(kIdProperty, id);
}

int DlgItemId(const QWidget* control) {
    if (!control) return -1;
    const QVariant v = control->property(kIdProperty);
    // A control that was given no number has an invalid property value, which keeps it apart from
    // one numbered 0.
    return v.isValid() ? v.toInt() : -1;
}

QWidget* GetDlgItem(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    // The search covers nested children but not the dialog itself. If two controls share a number,
    // the first one found wins, so numbers should be unique within a dialog.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (DlgItemId(w) == id) return w;
    return nullptr;
}

// The widget's type decides which setter is used. A combo box that is not editable has no edit
// text to set and ends in the last branch, the window title, whereas GetWindowText returns its
// current item.
void SetWindowText(QWidget* window, const QString& text) {
    if (!window) return;
    if (auto* label = qobject_cast<QLabel*>(window))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(window))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(window))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(window))
        group->setTitle(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(window))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(window))
        rich->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(window); combo && combo->isEditable())
        combo->setEditText(text);
    else if (auto* status = qobject_cast<QStatusBar*>(window))
        status->showMessage(text);
    else
        window->setWindowTitle(text);
}

QString GetWindowText(const QWidget* window) {
    if (!window) return {};
    if (auto* label = qobject_cast<const QLabel*>(window)) return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(window)) return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(window)) return group->title();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(window)) return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(window)) return rich->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(window)) return combo->currentText();
    if (auto* status = qobject_cast<const QStatusBar*>(window)) return status->currentMessage();
    return window->windowTitle();
}

void EnableDlgItem(QWidget* dialog, int id, bool enable) {
    if (QWidget* w = GetDlgItem(dialog, id)) w->setEnabled(enable);
}

void ShowDlgItem(QWidget* dialog, int id, bool show) {
    if (QWidget* w = GetDlgItem(dialog, id)) w->setVisible(show);
}

void Edit_Highlight(QWidget* edit) {
    if (!edit) return;
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(edit))
        spin->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->selectAll();
    else if (auto* rich = qobject_cast<QTextEdit*>(edit))
        rich->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(edit); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    // Focus is given to whatever widget was passed, even one that has no text to select.
    edit->setFocus(Qt::OtherFocusReason);
}

void Edit_Highlight(QWidget* dialog, int id) { Edit_Highlight(GetDlgItem(dialog, id)); }

int ListBox_AddText(QListWidget* list, bool select, const QString& text) {
    if (!list) return -1;
    // The item is created without a list; addItem hands its ownership to the list.
    auto* item = new QListWidgetItem(text);
    list->addItem(item);  // a sorting list puts it in its place
    const int index = list->row(item);
    if (select) list->setCurrentRow(index);
    return index;
}

int ComboBox_AddText(QComboBox* combo, bool select, const QString& text) {
    if (!combo) return -1;
    combo->addItem(text);
    // Items are appended, so the new one is the last: added to three others, it gets index 3. Qt
    // normally makes the first item of an empty combo box current even when select is false.
    const int index = combo->count() - 1;
    if (select) combo->setCurrentIndex(index);
    return index;
}
