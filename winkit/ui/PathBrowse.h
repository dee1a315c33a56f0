#pragma once
// The one "path field + Browse..." piece of the programs: the button asks the operator-interaction
// service for a file, starting where the dialog says, and puts the chosen path in the field.

#include <QString>

#include <optional>

#include "winkit/ui/OperatorInteraction.h"

class QLineEdit;
class QPushButton;

struct PathBrowse {
    // Caption, filter, default suffix, overwrite question; the owner is the field's window when unset.
    FileRequest request;
    bool save = false;  // a save dialog (the file may be new), else an open dialog
    enum class Start {
        CurrentDirectory,   // the program's current directory
        FieldsFolder,       // the folder of the path in the field (none when the field is empty)
        RequestsDirectory,  // request.directory as given
    } start = Start::CurrentDirectory;
    enum class Propose { Nothing, FieldText, FieldsFileName } propose = Propose::Nothing;
    bool selectChosen = true;  // the chosen path selected, the field focused
};

// Asks as `how` says; the choice goes into the field. Gives the choice, or nothing when cancelled.
std::optional<QString> BrowseForPath(QLineEdit& field, const PathBrowse& how);
// A click on the button browses for the field.
void ConnectBrowse(QPushButton& button, QLineEdit& field, PathBrowse how);
