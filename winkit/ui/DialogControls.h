// The small pieces the procedure dialogs are built of: a push button known by its control number
// and a sunken field that shows a value.
#pragma once

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// A button named by its control number (tests and the scripted operator find it by that name);
// Enter presses it only when it is made the default.
QPushButton* DialogButton(QWidget* parent, const char* text, int id);
// A sunken, read-only field named by its control number, at least `chars` average characters of
// the parent's font wide.
QLabel* ValueField(QWidget* parent, int id, int chars);
// The foot of a setup dialog: "&Scan" (1, the default) and "Cancel" (2, rejects the dialog) at the
// right; `scan` receives the "&Scan" button for the dialog to connect.
QHBoxLayout* ScanCancelRow(QDialog* dialog, QPushButton*& scan);
