// The scanner's raw status as plain text: every set status bit of the model's family as one
// line under its group's header. Used by the "Scanning Error" dialog; no widgets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OMRScanner;

// The raw status buffer: 50 bytes for the RS-232 models (nibble pairs), 12 for the USB models.
struct ScannerStatusBytes {
    uint8_t s[50] = {};
    size_t size = 0;
};

// Size of the status of a model: 50 (RS-232) or 12 (USB).
size_t StatusSizeForModel(int model);

// Reads the status with the model's status operation into a zero-filled buffer. Driver errors
// pass through.
ScannerStatusBytes ReadScannerStatus(OMRScanner& driver, int model);

// Group headers and bit lines (bit lines start with a tab), each group followed by an empty line;
// groups whose value is zero are left out.
std::vector<std::string> DecodeScannerStatus(int model, const ScannerStatusBytes& status);

// The sheet thickness the status reports: nibble pair s[24], s[25] (RS-232) or s[9] (USB).
unsigned StatusSheetThickness(int model, const ScannerStatusBytes& status);

// Every line of the "Scanning Error" list: the decoded status (or "Scanner status unavailable"
// when status is null), then the data-lost line when either count is set, then the thickness.
std::vector<std::string> ScanningErrorLines(int model, const ScannerStatusBytes* status, uint32_t dataLostFront,
                                            uint32_t dataLostBack);
