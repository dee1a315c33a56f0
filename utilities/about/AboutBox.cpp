/*
 * Collects the About text and shows it in a modal box. AboutStatusLines describes the
 * configuration from the settings alone, then connects to the scanner and probes its controllers
 * one by one. ShowAbout gathers these lines before it builds the dialog, so the list is a snapshot
 * from the moment the box was asked for. An unreachable scanner changes the text but does not make
 * the operation fail.
 */
#include "utilities/about/AboutBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "drivers/interface/ReleaseVersion.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/ProgramIcons.h"
#include "utilities/core/ScannerConnection.h"
#include "winkit/ui/TextFormat.h"
#include "utilities/core/UtilityContext.h"
#include "winkit/ui/WaitDialog.h"

namespace {

constexpr uint16_t ProbeAddress = 0x0001;

// The format must hold exactly one %s and no other conversion. Results longer than 255 bytes are
// cut off by snprintf.
std::string Format(const char* format, const char* value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::vector<std::string> AboutStatusLines(UtilityContext& context) {
    const UtilitySettings& s = context.settings;
    std::vector<std::string> lines;
    if (s.HasSubModel()) lines.push_back(Format("Model %s.", SubModelDisplayName(s.subModel)));
    lines.push_back(Format("%s Read Head Installed.", ReadHeadTypeDisplayName(s.readHeadType)));
    if (s.transportPrinterInstalled) lines.push_back("Transport Printer Installed.");
    lines.push_back("");
    lines.push_back("Current Scanner Status...");

    WaitCursor cursor;
    // Kept apart from lines so that a failed connection can discard the status while the
    // configuration lines stay.
    std::vector<std::string> status;
    try {
        ScannerConnection connection(context, false, false);
        status.push_back(connection.Controller(ScannerConnection::Bed).IsNZebInterface()
                             ? "N-ZEB Interface Operational."
                             : "ZEB Interface Operational.");
        // Rows follow the controller indexes 0 to 3 (bed, top, bottom, printer); column 0 is the
        // answer, column 1 the silence. Reordering the rows would blame the wrong controller.
        static const char* const names[4][2] = {
            {"Bed firmware is responding.", "Bed firmware is *not* responding."},
            {"Top head firmware is responding.", "Top head firmware is *not* responding."},
            {"Bottom head firmware is responding.", "Bottom head firmware is *not* responding."},
            {"Printer is responding.", "Printer is *not* responding."},
        };
        // Each probe on its own: one silent controller says nothing about the others.
        for (int i = 0; i < 4; ++i) {
            bool answers = true;
            try {
                // A controller counts as answering when this returns without an exception; nothing
                // is read from or written to the address afterwards.
                connection.Controller(i).SetAddress(ProbeAddress);
            } catch (...) {
                answers = false;
            }
            status.push_back(names[i][answers ? 0 : 1]);
        }
        // Closed inside the try, so an exception from closing is handled like one from opening.
        connection.Close();
    } catch (...) {
        // Assigned, not appended: lines collected before the exception, such as the interface
        // line, are dropped, so a half-finished status is not shown.
        status = {"The scanner interface port can not be accessed or no scanner is connected.",
                  "No scanner information is currently available."};
    }
    lines.insert(lines.end(), status.begin(), status.end());
    return lines;
}

bool ShowAbout(UtilityContext& context, int, bool) {
    // A string of its own, because both titles below are formatted from its c_str().
    const std::string model = ModelDisplayName(context.settings.model);
    const std::vector<std::string> lines = AboutStatusLines(context);

    // The dialog lives on the stack and becomes the parent of the widgets created with new, so
    // they are destroyed with it and need no delete.
    QDialog about(context.parent);
    about.setObjectName(QStringLiteral("ABOUT"));
    about.setWindowTitle(QString::fromStdString(Format("About Corvan\u00AE %s System Files", model.c_str())));
    auto* grid = new QGridLayout(&about);
    auto* icon = new QLabel(&about);
    // Object names are how tests find the dialog and its widgets: AboutTest looks up "ABOUT",
    // "status", "version" and "build", so renaming those breaks it.
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(ProgramIcon(ProgramIconKind::CorvanUtilities).pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    auto* name = new QLabel(QString::fromStdString(Format("Corvan\u00AE %s System Files", model.c_str())), &about);
    name->setObjectName(QStringLiteral("program"));
    name->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    grid->addWidget(name, 0, 1);
    auto* version = new QLabel(QString::fromStdString(ReleaseVersionText()), &about);
    version->setObjectName(QStringLiteral("version"));
    grid->addWidget(version, 1, 1);
    auto* build = new QLabel(QString::fromStdString(ReleaseBuildText()), &about);
    build->setObjectName(QStringLiteral("build"));
    grid->addWidget(build, 1, 2);
    auto* copyright = new QLabel(QStringLiteral("Copyright \u00A9 Pellam. All rights reserved."), &about);
    copyright->setObjectName(QStringLiteral("legal1"));
    grid->addWidget(copyright, 2, 1, 1, 2);
    auto* notice =
        new QLabel(QStringLiteral("This program is licensed for the service of Corvan scanners only."), &about);
    notice->setObjectName(QStringLiteral("legal2"));
    notice->setWordWrap(true);
    grid->addWidget(notice, 3, 1, 1, 2);
    // Shown with one ampersand: a plain label, no mnemonic.
    auto* heading = new QLabel(QStringLiteral("Scanner Configuration & Status"), &about);
    heading->setTextFormat(Qt::PlainText);
    grid->addWidget(heading, 4, 0, 1, 3);
    auto* list = new QListWidget(&about);
    list->setObjectName(QStringLiteral("status"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    QPalette palette = list->palette();
    // The list takes the button colour as its background, so it reads as part of the box and not
    // as an input field. The palette is a copy and takes effect only through setPalette.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    list->setPalette(palette);
    for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
    list->setMinimumSize(360, 180);
    grid->addWidget(list, 5, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(&about);
    // The accept role matters: only the accepted signal is connected below, so a button with the
    // reject role would not close the box.
    auto* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    grid->addWidget(buttons, 6, 0, 1, 3);
    RunDialog(about);
    return true;
}
