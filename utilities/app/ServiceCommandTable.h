// The program's operations, one record each, read by the main menu and the command line. An
// operation joins the program with its record here; the operation itself, its title, failure
// table and menu command number live in its own folder.
#pragma once

#include <vector>

#include "utilities/app/FolderOperations.h"
#include "utilities/core/Commands.h"

// The program's own command; each folder's commands header (FolderOperations.h, written by the
// build) numbers its own.
namespace Command {
inline constexpr int Exit = 40001;
}  // namespace Command

// Every record, in menu order.
const std::vector<ServiceOperation>& ServiceOperations();
// The records with a menu item, in menu order.
const std::vector<MenuCommand>& MenuCommands();
// The records with a command-line option. Each option text is its record's alone, so the order
// they are tried in never changes which one a command line runs.
const std::vector<CommandLineOption>& CommandLineOptions();
const MenuCommand* FindMenuCommand(int id);
