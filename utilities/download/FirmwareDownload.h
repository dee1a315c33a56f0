// Firmware download: sending HEX images into controller memory through the controller links,
// the preparation that precedes a download of all controllers, and the controller's files.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "utilities/download/HexImage.h"
#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"

// Bed, top read head, bottom read head, printer (the order of GetController). Empty: nothing
// for that controller.
using SoftwareFileSet = std::array<std::string, 4>;
using SoftwareImages = std::array<std::optional<HexImage>, 4>;

struct UtilityContext;

enum class DownloadVariant { Software, All };

// Sends an image: execute at 0020h (the boot loader), boot-loader framing on, then each data
// record, a set-address and write command before every record that does not follow on from the
// bytes just written (and before the first); type 1 is skipped, type 3 executes at its address.
// between() runs after each record with the data bytes sent so far (the window stays alive and
// the progress is told meanwhile).
void SendHexImage(const HexImage& image, ScannerController& link,
                  const std::function<void(size_t bytesSent)>& between = {});

// Sends one controller's image with the window kept alive and the bytes sent on the context's
// progress lines ("Bed: 4096 of 8192 bytes of /srv/fw/Bed.hex sent").
void SendHexImageReporting(UtilityContext& context, const HexImage& image, ScannerController& link, int controller);
// "Bed", "Top Head", "Bottom Head", "Printer".
const char* ControllerName(int controller);

// Reads and checks the whole file first, then sends it.
void DownloadHexFile(const std::string& path, ScannerController& link);

// The file the N-ZEB interface board takes instead: the file name's extension replaced by
// ".NZEB_HEX" (appended when the name has none). Folders are left alone.
std::string NZebFileName(const std::string& path);

// On the N-ZEB board: switch every non-empty path to its ".NZEB_HEX" file. Then read and check
// every file of the set (nothing has been sent yet). Then, on the N-ZEB board only, probe the
// controllers: a controller whose firmware does not answer a set-address sits in its boot
// loader and gets boot-loader framing. Each controller is probed on its own (variant All skips
// a printer without a file), so no image goes out bare to running firmware. Returns the checked
// images, one per non-empty path.
SoftwareImages PrepareDownload(OMRScanner& scanner, SoftwareFileSet& files, DownloadVariant variant);

// Reads the bed status with the configured model's own status operation (10 bytes).
void ReadBedStatus(OMRScanner& scanner, Model model, uint8_t* status10);

// After the bed's check: each read head that was sent an image answers its status command (the
// command, its status byte, its end of operation), as a sheet read's head check asks it. Nothing
// before this hears from a head once its boot loader takes the image, so a head that did not
// take its firmware would otherwise end in "Download complete.". A link failure becomes
// Utilities::HeadNotConfirmed.
void ConfirmHeadsAnswer(OMRScanner& scanner, const SoftwareImages& images);
