#include "utilities/download/DownloadSoftware.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

#include "winkit/ui/FormatMessageBox.h"
#include "winkit/ui/PathBrowse.h"
#include "winkit/core/IntelHexFile.h"
#include "markhub/OMRFactory.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"
#include "winkit/ui/WaitDialog.h"

// The table must already hold its closing row: the insert position is end() - 1, which does not
// exist in an empty table. The table arrives by value, so a caller's own copy keeps its rows.
FailureTable WithFirmwareFileRows(FailureTable table) {
    using H = IntelHexFile;
    namespace U = Utilities;
    // Before the closing "anything else" row.
    table.insert(
        table.end() - 1,
        {
            FailureOn<H::FileOpenError>(Msg::FileOpen, CaptionKind::Title,
                                        [](const H::FileOpenError& e) { return std::tuple(e.path); }),
            FailureOn<U::FileOpenError>(Msg::FileOpen, CaptionKind::Title,
                                        [](const U::FileOpenError& e) { return std::tuple(e.path); }),
            FailureOn<H::ChecksumError>(Msg::Checksum, CaptionKind::Title,
                                        [](const H::ChecksumError& e) { return std::tuple(e.path, e.line); }),
            FailureOn<H::UnexpectedCharacter>(
                Msg::UnexpectedCharacter, CaptionKind::Title,
                [](const H::UnexpectedCharacter& e) { return std::tuple(unsigned{e.character}, e.path, e.line); }),
            FailureOn<H::UnexpectedEndOfFile>(Msg::UnexpectedEnd, CaptionKind::Title,
                                              [](const H::UnexpectedEndOfFile& e) { return std::tuple(e.path); }),
            FailureOn<U::UnsupportedRecordType>(Msg::UnsupportedRecord, CaptionKind::Title,
                                                [](const U::UnsupportedRecordType& e) { return std::tuple(e.path); }),
        });
    return table;
}

const FailureTable& DownloadSoftwareFailureTable() {
    using S = OMRScanner;
    static const FailureTable table = WithFirmwareFileRows({
        FailureOn<OMRFactory::Error>(Msg::ModuleMissing),
        FailureOn<S::DeviceOpenError>(Msg::DeviceOpen, CaptionKind::Composed,
                                      [](const S::DeviceOpenError& e) { return std::tuple(e.device); }),
        FailureOn<S::DeviceSetupError>(Msg::DeviceSetup, CaptionKind::Composed),
        FailureOnDevice(Msg::BedNotConfirmed, CaptionKind::Composed),
        // On the N-ZEB board a silent controller fails its acknowledgement: a link failure too.
        FailureOn<S::ProtocolError>(Msg::BedNotConfirmed, CaptionKind::Composed),
        // A head silent after its download: the scanner's firmware is not all in place.
        FailureOn<Utilities::HeadNotConfirmed>(Msg::DeviceCommunication, CaptionKind::Composed),
        FailureOn<S::UnexpectedError>(Msg::ScannerUnexpected, CaptionKind::Composed),
        FailureOn<S::Error>(Msg::UnexpectedError, CaptionKind::Composed),
        AnyFailure(),
    });
    return table;
}

namespace {

class DownloadSoftwareDialog : public QDialog {
public:
    DownloadSoftwareDialog(QWidget* owner, const SoftwareFileSet& files, bool printerInstalled) : QDialog(owner) {
        setObjectName(QStringLiteral("DOWNLOADSOFTWARE"));
        setWindowTitle(QString::fromUtf8(DownloadSoftwareTitle));
        auto* group = new QGroupBox(QStringLiteral("Controller"), this);
        auto* grid = new QGridLayout(group);
        static const char* const labels[4] = {"Bed", "Top Head", "Bottom Head", "Printer"};
        static const char* const names[4] = {"bed", "top", "bottom", "printer"};
        for (int i = 0; i < 4; ++i) {
            auto* label = new QLabel(QString::fromUtf8(labels[i]), group);
            fields[i] = new QLineEdit(group);
            fields[i]->setObjectName(QString::fromUtf8(names[i]));
            fields[i]->setMinimumWidth(320);
            auto* browse = new QPushButton(QStringLiteral("Browse..."), group);
            browse->setObjectName(QString::fromUtf8(names[i]) + QStringLiteral("Browse"));
            // Otherwise Enter on a focused Browse button would open the file dialog instead of
            // confirming with OK.
            browse->setAutoDefault(false);
            const bool enabled = i != 3 || printerInstalled;
            // Without a printer its field stays empty even if a path is configured. Files() then
            // returns an empty path for index 3, and no printer image is read.
            if (enabled) fields[i]->setText(QString::fromStdString(files[i]));
            label->setEnabled(enabled);
            fields[i]->setEnabled(enabled);
            browse->setEnabled(enabled);
            grid->addWidget(label, i, 0);
            grid->addWidget(fields[i], i, 1);
            grid->addWidget(browse, i, 2);
            connect(browse, &QPushButton::clicked, this, [this, i] {
                // Qt does not support exceptions leaving a slot, so a failure is reported here and
                // the dialog stays open.
                try {
                    Browse(fields[i]);
                } catch (...) {
                    static const FailureTable onlyUnexpected = {AnyFailure()};
                    ReportFailure(this, onlyUnexpected, std::current_exception(), DownloadSoftwareTitle);
                }
            });
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addWidget(buttons);
    }

    SoftwareFileSet Files() const {
        SoftwareFileSet out;
        for (int i = 0; i < 4; ++i) out[i] = fields[i]->text().toStdString();
        return out;
    }

private:
    void Browse(QLineEdit* field) {
        PathBrowse how;
        how.request.owner = this;
        how.request.caption = QStringLiteral("Browse For Software File");
        // Both cases: the file system tells them apart.
        how.request.filter = QStringLiteral("Software Files (*.hex *.HEX);;All Files (*)");
        how.start = PathBrowse::Start::FieldsFolder;
        how.propose = PathBrowse::Propose::FieldsFileName;
        how.selectChosen = false;
        BrowseForPath(*field, how);
    }

    QLineEdit* fields[4] = {};
};

}  // namespace

bool RunDownloadSoftwareDialog(QWidget* owner, SoftwareFileSet& files, bool printerInstalled) {
    DownloadSoftwareDialog dialog(owner, files, printerInstalled);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    // Reached only after OK, so Cancel leaves the caller's paths as they were.
    files = dialog.Files();
    return true;
}

void DownloadAndStart(UtilityContext& context, ScannerConnection& connection, const SoftwareImages& images,
                      const std::function<void()>& started) {
    for (int i = 0; i < 4; ++i)
        if (images[i]) SendHexImageReporting(context, *images[i], connection.Controller(i), i);
    for (int i = 0; i < 4; ++i) connection.Controller(i).SetBootLoaderMode(false);
    context.Settle(FirmwareSettleMs, FirmwareSettleText);
    if (started) started();
    uint8_t status[10] = {};
    ReadBedStatus(connection.Driver(), context.settings.model, status);
    context.Step(BedAnswersText);
    ConfirmHeadsAnswer(connection.Driver(), images);
}

bool DownloadSoftware(UtilityContext& context, int, bool fromCommandLine) {
    const UtilitySettings& s = context.settings;
    SoftwareFileSet files = {s.bedSoftware, s.topReadHeadSoftware, s.bottomReadHeadSoftware, s.printerSoftware};
    if (!fromCommandLine && !RunDownloadSoftwareDialog(context.parent, files, s.transportPrinterInstalled))
        return false;
    try {
        // The cursor and the connection are gone before any message appears.
        WaitCursor cursor;
        ScannerConnection connection(context, false, false);
        DownloadAndStart(context, connection, PrepareDownload(connection.Driver(), files, DownloadVariant::Software));
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, DownloadSoftwareFailureTable(), std::current_exception(), DownloadSoftwareTitle);
        return false;
    }
    if (!fromCommandLine)
        FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation,
                         QString::fromUtf8(DownloadSoftwareTitle), unsigned{Msg::DownloadComplete});
    return true;
}
