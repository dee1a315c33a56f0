#pragma once
// The two programs' own icons, drawn at every size a window, task bar or About box asks for, so
// no image files need to travel with the programs. `corvan_program_icons DIR` writes them as PNG
// files for desktop entries.

#include <QIcon>
#include <QImage>

enum class ProgramIconKind { Vetra, CorvanUtilities };

// The icon with its 16, 24, 32, 48, 64 and 128 pixel images.
QIcon ProgramIcon(ProgramIconKind kind);
// One image of the icon, size × size pixels.
QImage ProgramIconImage(ProgramIconKind kind, int size);
