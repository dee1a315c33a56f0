#pragma once
// Formatting text into windows and controls, and the control-number helpers of dialogs.
//
// A dialog's controls carry their number in the property "controlId" (SetDlgItemId); GetDlgItem
// finds a control of a dialog by it. Formats keep printf placeholders and the 2048-character buffer.

#include "winkit/ui/StringTable.h"
#include "winkit/ui/TextFormat.h"

#include <QString>

class QComboBox;
class QListWidget;
class QWidget;

void SetDlgItemId(QWidget* control, int id);
int DlgItemId(const QWidget* control);  // -1 when it has none
QWidget* GetDlgItem(const QWidget* dialog, int id);

// Sets the text a widget shows: a label's, an edit field's, a button's, a group box's title, an
// editable combo box's edit text; a window's title for anything else.
void SetWindowText(QWidget* window, const QString& text);
QString GetWindowText(const QWidget* window);

void EnableDlgItem(QWidget* dialog, int id, bool enable);
void ShowDlgItem(QWidget* dialog, int id, bool show);
// Selects all text of the edit field and gives it the focus.
void Edit_Highlight(QWidget* dialog, int id);
void Edit_Highlight(QWidget* edit);

// Adds the line; selects it when asked; returns its index (-1 without a list).
int ListBox_AddText(QListWidget* list, bool select, const QString& text);
int ComboBox_AddText(QComboBox* combo, bool select, const QString& text);

template <typename... A>
int ListBox_Format(QListWidget* list, bool select, const char* format, const A&... args) {
    return ListBox_AddText(list, select,
                           QString::fromStdString(FormatText(kFormatBufferSize, format ? format : "", args...)));
}

template <typename... A>
int ComboBox_Format(QComboBox* combo, bool select, const char* format, const A&... args) {
    return ComboBox_AddText(combo, select,
                            QString::fromStdString(FormatText(kFormatBufferSize, format ? format : "", args...)));
}

template <typename... A>
void FormatWindowText(QWidget* window, const char* format, const A&... args) {
    SetWindowText(window, QString::fromStdString(FormatText(kFormatBufferSize, format ? format : "", args...)));
}

template <typename... A>
void FormatWindowText(QWidget* window, unsigned stringId, const A&... args) {
    SetWindowText(window, QString::fromStdString(FormatText(kFormatBufferSize, StringTable::Load(stringId), args...)));
}

template <typename... A>
void FormatDlgItemText(QWidget* dialog, int id, const char* format, const A&... args) {
    SetWindowText(GetDlgItem(dialog, id),
                  QString::fromStdString(FormatText(kFormatBufferSize, format ? format : "", args...)));
}

template <typename... A>
void FormatDlgItemText(QWidget* dialog, int id, unsigned stringId, const A&... args) {
    SetWindowText(GetDlgItem(dialog, id),
                  QString::fromStdString(FormatText(kFormatBufferSize, StringTable::Load(stringId), args...)));
}
