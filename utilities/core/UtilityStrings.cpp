/*
 * Keeps the program's texts by number and copies them into the toolkit's string table.
 * UtilityStringEntries owns the one list, and RegisterUtilityStrings sets each entry from it,
 * which has to happen before a text is loaded by its number. Some texts are format strings, so
 * their placeholders must agree in type, number and order with the arguments of the code that
 * fills them in.
 */
#include "utilities/core/UtilityStrings.h"

#include "winkit/ui/StringTable.h"

// The ids are those of the Msg enumeration where it has a name for them; 802 to 812 stand here by
// number alone. A new entry goes in by rising id, once, with a text that is not empty, and changes
// the count of 44 that the string table test expects.
const std::vector<std::pair<unsigned, const char*>>& UtilityStringEntries() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The pointers lead to string literals, which nobody has to free.
    static const std::vector<std::pair<unsigned, const char*>> entries = {
        {1,
         "An unexpected error has occurred.\nIf the problem persists, please contact Pellam Customer Support for "
         "assistance."},
        {2, "The scanner interface module could not be found or is corrupt."},
        {3, "Unable to open device %s.\nThe device may be improperly installed or may be in use by another program."},
        {4, "Unable to set up device communication characteristics."},
        {5,
         "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the "
         "scanner."},
        {6,
         "An unexpected error has occurred while accessing the scanner.\nIf the problem persists, please contact "
         "Pellam Customer Support for assistance."},
        {7,
         "Communication error confirming the bed software was properly downloaded.  Make sure your scanner is "
         "powered-on and that you have selected the proper firmware files."},
        {21, "Configuration information is missing or invalid.\nPlease re-run Setup."},
        {22, "Error reading sheet."},
        {23, "Unable to create file '%s'."},
        {24, "Unable to open file '%s'."},
        {25, "Unable to read file."},
        {26, "Unable to write file."},
        {41, "Unsupported record type in file '%s'."},
        {42, "Unexpected character (0x%02X) in file '%s' line %u."},
        {43, "Checksum error in file '%s' line %u."},
        {44, "Unexpected end-of-file in file '%s'."},
        {101, "Download complete."},
        {201, "Place a 4-mil sheet in the input hopper."},
        {202, "Place the calibration deck face up in the input hopper."},
        {203, "Place the calibration deck face down in the input hopper."},
        {204, "Calibration aborted."},
        {205, "Sheet format error.\nExpected %u TMs, found %u TMs."},
        {206, "Sheet format error.\nExpected black at TM %u cell %u."},
        {207, "Sheet format error.\nExpected white at TM %u cell %u."},
        {208, "Range error."},
        {209, "Separation error at cell %u (%s)."},
        {210, "Calibration complete."},
        {301, "Folded sheet operation has been enabled."},
        {302, "Folded sheet operation has been disabled."},
        {701, "Invalid command-line option '%s'."},
        {702,
         "Valid command-line options are:\n\n/CalibrateThicknessSensor\n/CalibrateTopReadHead\n"
         "/CalibrateBottomReadHead\n/Download\n/DownloadSoftware\n/DownloadCalibrationTables\n/EnableFoldedSheet\n"
         "/DisableFoldedSheet\n/Help"},
        {801, "Ready"},
        {802, "Exit program"},
        {803, "Download operating software to the scanner controllers"},
        {804, "Download calibration tables to the scanner controllers"},
        {805, "Download operating software and calibration tables to the scanner controllers"},
        {806, "Calibrate the scanner thickness (double-sheet) sensor"},
        {807, "Calibrate the scanner top read head"},
        {808, "Calibrate the scanner bottom read head"},
        {809, "Transport bed maintenance functions"},
        {810, "Read head maintenance functions"},
        {811, "Inspect or modify scanner controller registers or memory"},
        {812, "Display program information and copyright"},
    };
    return entries;
}

void RegisterUtilityStrings() {
    // Placeholders are registered as they stand. A repeated run sets the same texts under the same
    // ids, so test fixtures can call this before each test.
    for (const auto& [id, text] : UtilityStringEntries()) StringTable::Set(id, text);
}
