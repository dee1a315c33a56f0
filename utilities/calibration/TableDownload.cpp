/*
 * Sends calibration table files to the scanner's controllers, either alone or right after a
 * firmware download. A five-element path array, taken from the settings and optionally edited in a
 * dialog, runs parallel to a fixed row array that gives each table's size, controller and kind of
 * write. The send loop walks both arrays with one index, so their order must agree. Both entry
 * points turn any exception into a reported message and a false return, and their completion
 * message appears only when not run from the command line.
 */
#include "utilities/calibration/TableDownload.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>
#include <tuple>
#include <vector>

#include "utilities/calibration/ConversionCurves.h"
#include "utilities/download/DownloadSoftware.h"
#include "utilities/download/FirmwareDownload.h"
#include "winkit/ui/FormatMessageBox.h"
#include "winkit/ui/PathBrowse.h"
#include "markhub/OMRFactory.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/calibration/TableFiles.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"
#include "winkit/ui/WaitDialog.h"

namespace {
// Upper bounds for one transfer, checked before the file is opened. The largest rows, 3008 bytes
// to memory and 48 to registers, stay well below them; a larger size is a caller's mistake and
// throws std::logic_error.
constexpr size_t MemoryTableLimit = 32768;
constexpr size_t RegisterTableLimit = 256;
}  // namespace

// The index is the CalibrationTable value, so a row can only move together with the enum and
// TablePathsOf. The sizes follow from the tables: 66 is 64 raw readings plus two limits, 3008 is
// 47 cells of 64 raw readings each.
const std::array<CalibrationTableRow, 5>& CalibrationTableRows() {
    static const std::array<CalibrationTableRow, 5> rows = {{
        {66, ScannerConnection::Bed, true},
        {48, ScannerConnection::TopHead, false},
        {3008, ScannerConnection::TopHead, true},
        {48, ScannerConnection::BottomHead, false},
        {3008, ScannerConnection::BottomHead, true},
    }};
    return rows;
}

// The order here is the pairing of path and row: a swapped pair would send a file to the wrong
// controller or with the wrong size.
CalibrationTablePaths TablePathsOf(const UtilitySettings& s) {
    return {s.thicknessSensorConversionTable, s.topReadHeadGainTable, s.topReadHeadConversionTable,
            s.bottomReadHeadGainTable, s.bottomReadHeadConversionTable};
}

void DownloadMemoryTable(UtilityContext& context, const std::string& path, ScannerController& link, uint16_t address,
                         size_t size) {
    if (size > MemoryTableLimit) throw std::logic_error("dwSize <= sizeof( abData )");
    std::vector<uint8_t> data(size);
    // The whole table is in the buffer before the first byte goes out, so a missing or short file
    // throws while the controller still has its old table.
    ReadTableFile(path, data.data(), size);
    link.WriteMemoryBlock(address, data.data(), size);
    context.Pause(TablePauseMs);
}

// Differs from DownloadMemoryTable only in the lower limit and the register write; the file is
// again read completely before anything is sent.
void DownloadRegisterTable(UtilityContext& context, const std::string& path, ScannerController& link, uint16_t address,
                           size_t size) {
    if (size > RegisterTableLimit) throw std::logic_error("dwSize <= sizeof( abData )");
    std::vector<uint8_t> data(size);
    ReadTableFile(path, data.data(), size);
    link.WriteRegisters(address, data.data(), size);
    context.Pause(TablePauseMs);
}

// Stops at the first failure by letting the exception through. Tables sent before it stay in their
// controllers, since nothing is rolled back here.
void SendCalibrationTables(UtilityContext& context, OMRScanner& scanner, const CalibrationTablePaths& paths) {
    const auto& rows = CalibrationTableRows();
    size_t toSend = 0;
    // Counted ahead only for the progress text. With just the top gain path empty, toSend is 4 and
    // the top conversion table is reported as "Table 2 of 4", although its index is 2 of 0 to 4.
    for (const std::string& path : paths) toSend += path.empty() ? 0 : 1;
    size_t sent = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (paths[i].empty()) continue;
        ScannerController* link = scanner.GetController(rows[i].controller);
        // Reached only for a row that has a path, so a controller that is absent does not matter
        // while its tables are left empty.
        if (!link) throw OMRScanner::UnexpectedError();
        if (rows[i].memory)
            DownloadMemoryTable(context, paths[i], *link, TableMemoryAddress, rows[i].size);
        else
            DownloadRegisterTable(context, paths[i], *link, 0x00, rows[i].size);
        context.Step("Table " + std::to_string(++sent) + " of " + std::to_string(toSend) + " sent: " + paths[i] + " (" +
                     std::to_string(rows[i].size) + " bytes to the " + ControllerName(rows[i].controller) +
                     " controller)");
    }
}

namespace {

// Works on its own copy, so the table passed in keeps its rows. It must not be empty, because
// end() - 1 has to point at the closing row.
FailureTable WithTableFileRows(FailureTable table) {
    // Before the closing "anything else" row.
    table.insert(table.end() - 1, {FailureOn<Utilities::FileOpenError>(
                                       Msg::FileOpen, CaptionKind::Title,
                                       [](const Utilities::FileOpenError& e) { return std::tuple(e.path); }),
                                   FailureOn<Utilities::FileReadError>(Msg::FileRead)});
    return table;
}

}  // namespace

const FailureTable& DownloadCalibrationTablesFailureTable() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const FailureTable table = WithTableFileRows(StandardFailureTable());
    return table;
}

const FailureTable& DownloadAllFailureTable() {
    static const FailureTable table = WithTableFileRows(DownloadSoftwareFailureTable());
    return table;
}

namespace {

// Edits the five paths in one field per table. The constructor builds the fields from the group
// list and stores each under its CalibrationTable index; Browse, the curves button and Paths all
// find them through that array.
class DownloadTablesDialog : public QDialog {
public:
    DownloadTablesDialog(QWidget* owner, const CalibrationTablePaths& paths, bool thicknessCapable) : QDialog(owner) {
        setObjectName(QStringLiteral("DOWNLOADCALIBRATIONTABLES"));
        setWindowTitle(QString::fromUtf8(DownloadCalibrationTablesTitle));
        auto* layout = new QVBoxLayout(this);
        struct Group {
            const char* title;
            const char* name;
            std::vector<int> rows;
        };
        // Each of the five tables must appear in exactly one group: a table left out would leave a
        // null pointer in fields, which Paths dereferences.
        const Group groups[3] = {{"Thickness Sensor", "thickness", {ThicknessConversion}},
                                 {"Top Read Head", "top", {TopGain, TopConversion}},
                                 {"Bottom Read Head", "bottom", {BottomGain, BottomConversion}}};
        for (const Group& g : groups) {
            auto* box = new QGroupBox(QString::fromUtf8(g.title), this);
            box->setObjectName(QString::fromUtf8(g.name));
            auto* grid = new QGridLayout(box);
            int line = 0;
            for (int row : g.rows) {
                // Decides the label, the object name and the preselected file filter. Top Read
                // Head thus gets the fields "topGain" and "topConversion", with buttons
                // "topGainBrowse" and "topConversionBrowse".
                const bool gain = row == TopGain || row == BottomGain;
                const QString name =
                    QString::fromUtf8(g.name) + (gain ? QStringLiteral("Gain") : QStringLiteral("Conversion"));
                auto* label = new QLabel(gain ? QStringLiteral("Gain Table") : QStringLiteral("Conversion Table"), box);
                fields[row] = new QLineEdit(QString::fromStdString(paths[row]), box);
                fields[row]->setObjectName(name);
                fields[row]->setMinimumWidth(320);
                auto* browse = new QPushButton(QStringLiteral("Browse..."), box);
                browse->setObjectName(name + QStringLiteral("Browse"));
                // Push buttons in a QDialog are auto-default unless told otherwise, and one with
                // the focus would take the Enter key from OK.
                browse->setAutoDefault(false);
                grid->addWidget(label, line, 0);
                grid->addWidget(fields[row], line, 1);
                grid->addWidget(browse, line, 2);
                ++line;
                // row and gain are captured by value because the loop variables are gone by the
                // time the button is clicked.
                connect(browse, &QPushButton::clicked, this, [this, row, gain] {
                    // Qt does not support exceptions that leave a slot, so every failure is caught
                    // and reported here, and the dialog stays open.
                    try {
                        Browse(fields[row], gain);
                    } catch (...) {
                        static const FailureTable onlyUnexpected = {AnyFailure()};
                        ReportFailure(this, onlyUnexpected, std::current_exception(), DownloadCalibrationTablesTitle);
                    }
                });
            }
            // Frame, label, field and button together.
            if (g.rows.front() == ThicknessConversion) box->setEnabled(thicknessCapable);
            layout->addWidget(box);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        // The two conversion tables as pictures, from the files now in the fields.
        auto* curves = buttons->addButton(QStringLiteral("C&urves..."), QDialogButtonBox::ActionRole);
        curves->setObjectName(QStringLiteral("curves"));
        curves->setAutoDefault(false);
        // The action role does not close the dialog. The paths are read at the click, so edits not
        // yet confirmed with OK are shown too.
        connect(curves, &QPushButton::clicked, this, [this] {
            ShowConversionCurves(this, fields[TopConversion]->text().toStdString(),
                                 fields[BottomConversion]->text().toStdString());
        });
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    // Reads disabled fields as well, so the thickness path comes back as it was passed in when the
    // group is disabled.
    CalibrationTablePaths Paths() const {
        CalibrationTablePaths out;
        for (size_t i = 0; i < out.size(); ++i) out[i] = fields[i]->text().toStdString();
        return out;
    }

private:
    void Browse(QLineEdit* field, bool gain) {
        PathBrowse how;
        how.request.owner = this;
        how.request.caption = QStringLiteral("Browse For Calibration Table File");
        // The first filter is the one preselected.
        const QString gainFilter = QStringLiteral("Gain Table Files (*.g *.G)");
        const QString conversionFilter = QStringLiteral("Conversion Table Files (*.c *.C)");
        // For a gain table this gives gain files, conversion files, all files; for a conversion
        // table the first two change places.
        how.request.filter = (gain ? gainFilter + ";;" + conversionFilter : conversionFilter + ";;" + gainFilter) +
                             QStringLiteral(";;All Files (*)");
        how.start = PathBrowse::Start::FieldsFolder;
        how.propose = PathBrowse::Propose::FieldsFileName;
        how.selectChosen = false;
        BrowseForPath(*field, how);
    }

    // Indexed by CalibrationTable. The widgets belong to their group boxes through Qt's parent
    // ownership, so nothing is deleted here.
    std::array<QLineEdit*, 5> fields{};
};

}  // namespace

// paths is written only after OK; any other way of closing leaves the caller's values alone.
bool RunDownloadCalibrationTablesDialog(QWidget* owner, CalibrationTablePaths& paths, bool thicknessCapable) {
    DownloadTablesDialog dialog(owner, paths, thicknessCapable);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    paths = dialog.Paths();
    return true;
}

bool DownloadCalibrationTables(UtilityContext& context, int, bool fromCommandLine) {
    // A local copy: paths edited in the dialog serve this download and are not stored in the
    // settings here.
    CalibrationTablePaths paths = TablePathsOf(context.settings);
    if (!fromCommandLine &&
        !RunDownloadCalibrationTablesDialog(context.parent, paths, context.settings.IsThicknessCapable()))
        return false;
    try {
        // The connection and the cursor object live inside the try block, so both are destroyed
        // before the handler opens its message.
        ScannerConnection connection(context, false, false);
        WaitCursor cursor;
        SendCalibrationTables(context, connection.Driver(), paths);
        // Closed explicitly while still inside the try block, so a failure thrown here is reported
        // and the completion message is not shown.
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, DownloadCalibrationTablesFailureTable(), std::current_exception(),
                      DownloadCalibrationTablesTitle);
        return false;
    }
    if (!fromCommandLine)
        FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation,
                         QString::fromUtf8(DownloadCalibrationTablesTitle), unsigned{Msg::DownloadComplete});
    return true;
}

// Shows no dialog: firmware and table paths both come straight from the settings, with or without
// the command line.
bool DownloadAll(UtilityContext& context, int, bool fromCommandLine) {
    const UtilitySettings& s = context.settings;
    SoftwareFileSet files = {s.bedSoftware, s.topReadHeadSoftware, s.bottomReadHeadSoftware, s.printerSoftware};
    try {
        WaitCursor cursor;
        // PrepareDownload runs as an argument of DownloadAndStart, so if it throws,
        // DownloadAndStart is never entered. The callback borrows the connection and the settings
        // by reference and sends the tables over the same connection.
        ScannerConnection connection(context, false, false);
        // The tables go to the firmware just started.
        DownloadAndStart(context, connection, PrepareDownload(connection.Driver(), files, DownloadVariant::All),
                         [&] { SendCalibrationTables(context, connection.Driver(), TablePathsOf(s)); });
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, DownloadAllFailureTable(), std::current_exception(), DownloadAllTitle);
        return false;
    }
    if (!fromCommandLine)
        FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation,
                         QString::fromUtf8(DownloadAllTitle), unsigned{Msg::DownloadComplete});
    return true;
}
