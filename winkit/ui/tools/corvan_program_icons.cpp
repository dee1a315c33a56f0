// Writes the programs' icons as PNG files for desktop entries:
// DIR/<size>x<size>/vetra.png and DIR/<size>x<size>/corvan-utilities.png.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#include "winkit/ui/ProgramIcons.h"

// Stops at the first failure and leaves the files already written. Returns 2 for a wrong call, 1
// for a directory or file that fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvan_program_icons DIR\n");
        return 2;
    }
    // Must be set before QGuiApplication is built, which picks its platform then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 24, 32, 48, 64, 128}) {
        const QString sub = QStringLiteral("%1/%2x%2").arg(dir).arg(size);
        // mkpath also succeeds when the directory exists, so the tool can run again over its own
        // output.
        if (!QDir().mkpath(sub)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(sub));
            return 1;
        }
        const struct {
            ProgramIconKind kind;
            const char* name;
        } icons[] = {{ProgramIconKind::Vetra, "vetra.png"}, {ProgramIconKind::CorvanUtilities, "corvan-utilities.png"}};
        for (const auto& icon : icons) {
            const QString path = sub + "/" + icon.name;
            // save takes the PNG format from the file name's ending.
            if (!ProgramIconImage(icon.kind, size).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}
