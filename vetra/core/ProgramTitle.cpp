/*
 * Shows the message boxes, checks typed input and answers two path questions for the procedures.
 * The four box functions go through Show, which puts ProgramTitle in place of a null caption. The
 * field readers take their text from FieldText, report a bad entry themselves and return the focus
 * to the field, so a caller only has to stop on false.
 */
#include "vetra/core/ProgramTitle.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "winkit/ui/DecimalText.h"
#include "winkit/ui/OperatorInteraction.h"

const char* const ProgramTitle = "Vetra\u00AE II";

namespace {

Button Show(QWidget* owner, unsigned style, const std::string& text, const char* caption) {
    return ShowMessage(owner, style, QString::fromUtf8(caption ? caption : ProgramTitle), QString::fromStdString(text));
}

// The field's text, at most 255 characters, as the program's 8-bit text.
std::string FieldText(QLineEdit* field) { return field->text().left(255).toStdString(); }

}  // namespace

void ShowError(QWidget* owner, const std::string& text, const char* caption) {
    Show(owner, MessageKind::Ok | MessageKind::IconError, text, caption);
}

void ShowWarning(QWidget* owner, const std::string& text, const char* caption) {
    Show(owner, MessageKind::Ok | MessageKind::IconWarning, text, caption);
}

bool AskYesNo(QWidget* owner, const std::string& text, const char* caption) {
    return Show(owner, MessageKind::YesNo | MessageKind::IconQuestion, text, caption) == Button::Yes;
}

bool AskOkCancel(QWidget* owner, const std::string& text, const char* caption) {
    return Show(owner, MessageKind::OkCancel | MessageKind::IconWarning, text, caption) == Button::Ok;
}

bool ReadTextField(QLineEdit* field, char* buffer, size_t size) {
    const std::string text = FieldText(field);
    if (text.empty()) {
        ShowError(field->parentWidget(), "Please enter a string.");
        field->setFocus();
        return false;
    }
    // Tested before size - 1 is computed, which would wrap to a huge count for 0.
    if (size == 0) return true;
    // One byte is kept for the terminator: ten bytes of text and a size of 8 copy 7 and put the
    // zero in buffer[7].
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

bool ReadNumberField(QLineEdit* field, uint32_t& value, uint32_t lowest, uint32_t highest) {
    uint32_t v = 0;
    // The caller's value is written only after the range check, so a rejected entry leaves it as
    // it was.
    if (DecStrToDWORD(FieldText(field), v) && v >= lowest && v <= highest) {
        value = v;
        return true;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Please enter a number between %u and %u.", lowest, highest);
    // The dialog owns the message, also for a field inside a group or a composite control.
    ShowError(field->window(), text);
    field->selectAll();
    field->setFocus();
    return false;
}

bool IsExistingFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory gives false and a dangling link does
    // too.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    // readlink writes no terminator, so the length it returned bounds the string.
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}
