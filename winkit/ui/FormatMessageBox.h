#pragma once
// FormatMessageBox: formats a text (printf placeholders, 2048-character buffer) and shows it in a
// message box through the operator-interaction service; returns the button pressed.
//
//   FormatMessageBox(this, MessageKind::IconError, ProgramTitle, "Unable to open file '%s'.", path);
//   FormatMessageBox(this, MessageKind::IconError, title, 24u, path);   // text 24 of the string table
//
// Kind table: 0 → OK with the information icon; 1 → OK and Cancel with the warning icon;
// 2 → Abort, Retry, Ignore with the question icon (the string-number form shows no icon);
// 4 and 0x20 → Yes and No with the question icon; any other kind is shown as given.

#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/StringTable.h"
#include "winkit/ui/TextFormat.h"

// The message box style that a kind stands for.
unsigned MessageBoxStyle(unsigned kind, bool fromStringTable);

template <typename... A>
Button FormatMessageBox(QWidget* owner, unsigned kind, const QString& caption, const char* format, const A&... args) {
    const std::string text = FormatText(kFormatBufferSize, format ? format : "", args...);
    return ShowMessage(owner, MessageBoxStyle(kind, false), caption, QString::fromStdString(text));
}

template <typename... A>
Button FormatMessageBox(QWidget* owner, unsigned kind, const QString& caption, unsigned stringId, const A&... args) {
    const std::string text = FormatText(kFormatBufferSize, StringTable::Load(stringId), args...);
    return ShowMessage(owner, MessageBoxStyle(kind, true), caption, QString::fromStdString(text));
}
