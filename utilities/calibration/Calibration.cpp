/*
 * Calibrates the thickness sensor and the two read heads from sheets fed through the scanner. Both
 * calibrations connect, ask the operator to place the paper, read it, build a table, write it to
 * file, load it into the controller and close, and only then report completion. An exception on
 * the way becomes a message through one shared failure table, and the result is false; a cancelled
 * prompt gives false without a message. Reading a head's deck may need other firmware in the head,
 * which is replaced by the normal one afterwards, also after a failure.
 */
#include "utilities/calibration/Calibration.h"

#include <QString>

#include <exception>
#include <tuple>

#include "utilities/download/FirmwareDownload.h"
#include "winkit/ui/FormatMessageBox.h"
#include "winkit/core/IntelHexFile.h"
#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/calibration/SheetProgress.h"
#include "utilities/download/DownloadSoftware.h"
#include "utilities/calibration/TableDownload.h"
#include "utilities/calibration/TableFiles.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"

using namespace Calibration;

namespace {

constexpr uint8_t GainCommand = 44;
constexpr int MainStacker = 1;
// Indexed by the value of Head, so the order here has to follow that type.
constexpr int GainReadMode[2] = {3, 4};  // top only, bottom only: the head sets its gain
constexpr int RawReadMode = 2;

const char* TitleOf(Head head) { return head == Head::Top ? CalibrateTopTitle : CalibrateBottomTitle; }

// Only Ok goes on; any other answer counts as a refusal.
bool Ask(UtilityContext& context, const char* title, unsigned id) {
    return FormatMessageBox(context.parent, MessageKind::OkCancel, QString::fromUtf8(title), id) == Button::Ok;
}

void SheetRead(UtilityContext& context, uint32_t sheet, uint32_t sheets) {
    context.Step("Sheet " + std::to_string(sheet) + " of " + std::to_string(sheets) + " read");
}

void Complete(UtilityContext& context, const char* title) {
    FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation, QString::fromUtf8(title),
                     unsigned{Msg::CalibrationComplete});
}

// The head's firmware file as this interface board takes it.
std::string FirmwareFileFor(ScannerController& link, const std::string& path) {
    return link.IsNZebInterface() ? NZebFileName(path) : path;
}

// Sends a firmware image to the head and talks to the started image with the normal framing
// again (on the N-ZEB board a kept boot-loader mode would send every later command bare).
void SwapHeadFirmware(ScannerController& link, const std::string& path) {
    DownloadHexFile(FirmwareFileFor(link, path), link);
    link.SetBootLoaderMode(false);
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. Rows
// with a function pass values into the message text; the last row takes whatever the others do not
// name.
const FailureTable& CalibrationFailureTable() {
    using S = OMRScanner;
    namespace U = Utilities;
    static const FailureTable table = WithFirmwareFileRows({
        FailureOn<OMRFactory::Error>(Msg::ModuleMissing),
        FailureOn<S::DeviceOpenError>(Msg::DeviceOpen, CaptionKind::Title,
                                      [](const S::DeviceOpenError& e) { return std::tuple(e.device); }),
        FailureOn<S::DeviceSetupError>(Msg::DeviceSetup),
        FailureOnDevice(Msg::DeviceCommunication),
        FailureOn<S::DocumentReadError>(Msg::SheetReadError),
        FailureOn<S::UnexpectedError>(Msg::ScannerUnexpected),
        FailureOn<U::RangeError>(Msg::RangeError),
        FailureOn<U::CalibrationAborted>(Msg::CalibrationAborted),
        FailureOn<U::SheetFormatTMError>(
            Msg::TmCountError, CaptionKind::Title,
            [](const U::SheetFormatTMError& e) { return std::tuple(unsigned{DeckTMs}, unsigned{e.found}); }),
        FailureOn<U::SheetFormatBlackError>(
            Msg::ExpectedBlack, CaptionKind::Title,
            [](const U::SheetFormatBlackError& e) { return std::tuple(unsigned(e.tm + 1), unsigned(e.cell + 1)); }),
        FailureOn<U::SheetFormatWhiteError>(
            Msg::ExpectedWhite, CaptionKind::Title,
            [](const U::SheetFormatWhiteError& e) { return std::tuple(unsigned(e.tm + 1), unsigned(e.cell + 1)); }),
        FailureOn<U::SeparationError>(Msg::SeparationError, CaptionKind::Title,
                                      [](const U::SeparationError& e) {
                                          // Cells and timing marks count from 0 in the errors and
                                          // from 1 in the messages, so cell 3 is shown as 4.
                                          // Selector 0 names the range "0 to 6", any other value
                                          // "7 to F".
                                          return std::tuple(unsigned(e.cell + 1),
                                                            e.selector == 0 ? "0 to 6" : "7 to F");
                                      }),
        FailureOn<U::FileCreateError>(Msg::FileCreate, CaptionKind::Title,
                                      [](const U::FileCreateError& e) { return std::tuple(e.path); }),
        FailureOn<U::FileWriteError>(Msg::FileWrite),
        AnyFailure(),
    });
    return table;
}

// The first sheet serves for the gain and the others fill the records, so a deck of DeckSheets
// sheets gives one record fewer. When this throws, the contents of out may be partly filled and
// must not be used.
void ReadCalibrationDeck(UtilityContext& context, OMRScanner& scanner, Head head, DeckReading& out) {
    const UtilitySettings& s = context.settings;
    ScannerController* link = scanner.GetController(ControllerOf(head));
    // Thrown before the head or the scanner has been changed, so there is nothing to put back.
    if (!link) throw OMRScanner::UnexpectedError();
    const bool swap = s.NeedsCalibrationFirmware();
    const std::string& calibrationFirmware =
        head == Head::Top ? s.topReadHeadCalibrationSoftware : s.bottomReadHeadCalibrationSoftware;
    const std::string& normalFirmware = head == Head::Top ? s.topReadHeadSoftware : s.bottomReadHeadSoftware;
    // Clears what an earlier reading may have left, including the lost-data counts checked below.
    for (SheetRecord& r : out.records) r.Clear();

    // Declared outside the try block so that the handler can close the window before it starts to
    // clean up.
    std::unique_ptr<SheetProgress> progress;
    try {
        if (swap) SwapHeadFirmware(*link, calibrationFirmware);
        progress = OpenSheetProgress(context.parent, DeckSheets);
        scanner.SetReady(true);
        scanner.SetReadMode(GainReadMode[static_cast<int>(head)]);
        // The sheet's data is not wanted: it passes only so that the head can set its gain, which
        // is then fetched with the gain command.
        scanner.ReadSheet(nullptr, MainStacker, true);
        SheetRead(context, 1, DeckSheets);

        link->SendCommand(GainCommand, false);
        size_t got = 0;
        link->ReadBytes(out.gainReply.data(), out.gainReply.size(), &got, -1);
        // A short reply is a link failure (the head did not answer in time), found before any file
        // is touched; it names the head's line.
        if (got < out.gainReply.size()) throw OMRScanner::DeviceReadTimeout(link->GetPort().DevicePath());

        scanner.SetReadMode(RawReadMode);
        const int side = SideOf(head);
        // i is the number of sheets already read: with i = 1 the second sheet goes into records[0]
        // and is reported as sheet 2.
        for (uint32_t i = 1; i < DeckSheets; ++i) {
            // A stop by the operator is thrown like a failure, so it takes the same way through
            // the clean-up. It is noticed between sheets, not during one.
            if (progress->Poll()) throw Utilities::CalibrationAborted();
            progress->Update(i);
            SheetRecord& record = out.records[i - 1];
            scanner.ReadSheet(&record, MainStacker, true);
            // Checked before the format, so that a sheet with lost data is reported as a read
            // error and not as a wrong deck.
            if (record.Side(side).dataLost != 0) throw OMRScanner::DocumentReadError();
            CheckSheetFormat(record.Side(side), head);
            SheetRead(context, i + 1, DeckSheets);
        }
        scanner.SetReady(false);
        progress->Complete();
        // Still inside the try block: if the normal firmware fails to load here, the handler tries
        // it once more.
        if (swap) SwapHeadFirmware(*link, normalFirmware);
    } catch (...) {
        // The first failure is the one to report. Errors in the clean-up steps are swallowed, so
        // that one failed step neither hides it nor keeps the next step from running.
        const std::exception_ptr first = std::current_exception();
        progress.reset();
        try {
            scanner.SetReady(false);
        } catch (...) {
        }
        // Done even when loading the calibration firmware was what failed, since the head may then
        // hold only part of an image.
        if (swap) {
            try {
                SwapHeadFirmware(*link, normalFirmware);
            } catch (...) {
            }
        }
        std::rethrow_exception(first);
    }
}

bool CalibrateThicknessSensor(UtilityContext& context, int, bool) {
    try {
        // The connection is opened before the prompt, so a scanner that cannot be reached is
        // reported before the operator is asked for a sheet.
        ScannerConnection connection(context, true, true);
        if (!Ask(context, CalibrateThicknessTitle, Msg::PlaceThinSheet)) return false;
        OMRScanner& scanner = connection.Driver();
        {
            // The inner block ends the progress window before the registers are read and the table
            // is written.
            auto progress = OpenSheetProgress(context.parent, 1);
            // The full range of a byte, so that the sheet being measured is not refused for its
            // thickness.
            scanner.SetThicknessLimits(0, 255);
            scanner.SetReady(true);
            SheetRecord record;
            record.Clear();
            scanner.ReadSheet(&record, MainStacker, true);
            SheetRead(context, 1, 1);
            scanner.SetReady(false);
            progress->Complete();
        }
        ScannerController& bed = connection.Controller(ScannerConnection::Bed);
        // Both values come from the sheet just read, so no other sheet may be fed between the
        // reading and these two lines.
        const uint8_t a = bed.ReadRegister(ThicknessRegister);
        const uint8_t b = bed.ReadRegister(LastThicknessRegister);
        const ThicknessTable table = BuildThicknessTable(a, b);
        // The file comes first: if it cannot be written, the exception skips the next line and the
        // controller keeps its old table. If the memory write fails instead, the new file stays on
        // disk.
        WriteTableFile(context.settings.thicknessSensorConversionTable, table.data(), table.size());
        bed.WriteMemoryBlock(TableMemoryAddress, table.data(), table.size());
        // Closed inside the try block, so that an error on closing is still reported and no
        // completion message follows it.
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, CalibrationFailureTable(), std::current_exception(), CalibrateThicknessTitle);
        return false;
    }
    Complete(context, CalibrateThicknessTitle);
    return true;
}

bool CalibrateReadHead(UtilityContext& context, int headIndex, bool) {
    // Index 0 is the top head; any other value means the bottom one.
    const Head head = headIndex == 0 ? Head::Top : Head::Bottom;
    const char* title = TitleOf(head);
    try {
        ScannerConnection connection(context, true, true);
        if (!Ask(context, title, head == Head::Top ? Msg::PlaceDeckFaceUp : Msg::PlaceDeckFaceDown)) return false;
        auto reading = std::make_unique<DeckReading>();
        ReadCalibrationDeck(context, connection.Driver(), head, *reading);
        const int side = SideOf(head);
        // Averages the same side of the first four records, which are the second to fifth sheets
        // of the deck, to even out differences between single sheets.
        const DeckRows averaged = AverageRecords({&reading->records[0].Side(side), &reading->records[1].Side(side),
                                                  &reading->records[2].Side(side), &reading->records[3].Side(side)});
        const ConversionTable table = BuildConversionTable(averaged, head);
        // The gain table starts after the first two bytes of the head's reply, so the reply has to
        // hold at least GainTableSize + 2 bytes; the check for a short reply has already made sure
        // that it was filled.
        const UtilitySettings& s = context.settings;
        // Gain and conversion tables replace the old pair together or not at all.
        WriteTableFiles({{head == Head::Top ? s.topReadHeadGainTable : s.bottomReadHeadGainTable,
                          reading->gainReply.data() + 2, GainTableSize},
                         {head == Head::Top ? s.topReadHeadConversionTable : s.bottomReadHeadConversionTable,
                          table.data(), table.size()}});
        // Only the conversion table is loaded into the controller here; the gain table goes to its
        // file alone. By now the normal firmware is back in the head, so a later swap does not
        // follow this write.
        connection.Controller(ControllerOf(head)).WriteMemoryBlock(TableMemoryAddress, table.data(), table.size());
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, CalibrationFailureTable(), std::current_exception(), title);
        return false;
    }
    Complete(context, title);
    return true;
}
