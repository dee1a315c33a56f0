// "Download Software": the four controllers' firmware from the configured HEX files (or the ones
// chosen in its dialog), the settle time and the check that the new bed firmware answers.
#pragma once

#include <functional>

#include "utilities/core/FailureReport.h"
#include "utilities/download/FirmwareDownload.h"

struct UtilityContext;
class QWidget;

inline constexpr const char* DownloadSoftwareTitle = "Download Software";
inline constexpr int FirmwareSettleMs = 10000;
// The progress lines of the settle and of the bed check after it.
inline constexpr const char* FirmwareSettleText = "Controllers starting their firmware";
inline constexpr const char* BedAnswersText = "Bed firmware answers.";

// The operation's failure table (driver errors captioned with the title and the error's text).
const FailureTable& DownloadSoftwareFailureTable();

// A table with the firmware file rows (file not opened, checksum, unexpected character, end
// of file, record type; captioned with the title) put before its closing "anything else" row.
FailureTable WithFirmwareFileRows(FailureTable table);

// The dialog: the four paths, each with "Browse..."; the printer row greyed without a transport
// printer. True on OK (files then holds the four fields), false on Cancel.
bool RunDownloadSoftwareDialog(QWidget* owner, SoftwareFileSet& files, bool printerInstalled);

// The whole operation; true when every step succeeded. Reports its own failures.
bool DownloadSoftware(UtilityContext& context, int argument, bool fromCommandLine);

class ScannerConnection;
// The download's steps on an open connection: each image to its controller, the firmware
// started and given its settle time, then `started` (what goes to the firmware just started),
// the bed's check and the heads' answer. Throws what the first failing step throws.
void DownloadAndStart(UtilityContext& context, ScannerConnection& connection, const SoftwareImages& images,
                      const std::function<void()>& started = {});
