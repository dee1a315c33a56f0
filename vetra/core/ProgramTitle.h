// The program's title and the small dialog input helpers every procedure uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QLineEdit;
class QWidget;

// "Vetra® II": main window title, caption of the program's message boxes, report titles.
extern const char* const ProgramTitle;

// The program's message boxes and questions, through the toolkit's operator-interaction service
// (so tests script the operator's answers). Caption defaults to ProgramTitle.
void ShowError(QWidget* owner, const std::string& text, const char* caption = nullptr);
void ShowWarning(QWidget* owner, const std::string& text, const char* caption = nullptr);
// Yes and No with the question icon; true for Yes.
bool AskYesNo(QWidget* owner, const std::string& text, const char* caption = nullptr);
// OK and Cancel with the warning icon; true for OK.
bool AskOkCancel(QWidget* owner, const std::string& text, const char* caption = nullptr);

// Up to 255 characters of the field into buffer (at most size - 1). An empty field gives
// "Please enter a string.", focuses the field and returns false.
bool ReadTextField(QLineEdit* field, char* buffer, size_t size);
// A whole decimal number from lowest to highest; otherwise "Please enter a number between %u
// and %u.", the field's text selected and focused, false.
bool ReadNumberField(QLineEdit* field, uint32_t& value, uint32_t lowest, uint32_t highest);
// True when the path exists and is not a directory.
bool IsExistingFile(const std::string& path);
// The directory of the program's own executable, ending in '/'.
std::string ProgramDirectory();
