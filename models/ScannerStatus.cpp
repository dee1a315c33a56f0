/*
 * Turns a scanner's raw status buffer into the lines an operator reads, driven by tables instead
 * of code per model. The catalogue entry picks both the driver operation that fills the buffer and
 * the family that decodes it, so the two have to describe the same layout. A family is an ordered
 * list of groups, each with a header, a byte position and the texts of its bits; decoding walks
 * that list and skips the values that are zero. The lost-data counts and the thickness are added
 * after the groups, outside the tables.
 */
#include "models/ScannerStatus.h"

#include <cstdio>

#include "models/ModelCatalogue.h"
#include "drivers/interface/OMRScanner.h"

namespace {

// The table order is the display order, because AddBits walks the entries from first to last. A
// bit may be left out, and then has no line of its own, or be listed twice, and then gives two.
struct BitText {
    uint8_t bit;
    const char* text;
};

// How a group's value comes out of the buffer.
enum class Form { NibblePair, Byte };

// The format goes to snprintf with the value as an unsigned, so it needs one conversion such as
// %02X. A nibble pair also takes the byte after index, so index + 1 must stay inside the buffer.
struct Group {
    const char* format;
    int index;  // first byte of the value
    std::vector<BitText> bits;
};

struct Family {
    Form form;
    std::vector<Group> groups;
    bool readHeadNibbles;  // the RS-232 "Read Head (Top, Bottom)" group from s[32], s[33]
};

const std::vector<BitText> CommandSeries2 = {
    {0x80, "\tEnd of operation"},
    {0x20, "\tFeed failed because of a skew error"},
    {0x10, "\tFeed failed because of a thickness error"},
    {0x08, "\tFeed failed because of a jam"},
    {0x04, "\tFeed failed because of a light/dark check error"},
    {0x02, "\tFeed failed because the input hopper is empty"},
    {0x01, "\tFeed failed because the scanner is not ready"},
};
const std::vector<BitText> CommandSeries8 = {
    {0x80, "\tEnd of operation"},
    {0x40, "\tBed end of operation"},
    {0x20, "\tFeed failed because of a skew error"},
    {0x10, "\tFeed failed because of a thickness error"},
    {0x08, "\tFeed failed because of a jam"},
    {0x04, "\tFeed failed because of a light/dark check error"},
    {0x02, "\tFeed failed because the input hopper is empty"},
    {0x01, "\tFeed failed because the scanner is not ready"},
};
const std::vector<BitText> BedRS232 = {
    {0x80, "\tSheet at printer wait station"},
    {0x20, "\tSkew error"},
    {0x10, "\tThickness error"},
    {0x08, "\tJam"},
    {0x04, "\tBed motor stalled"},
    {0x02, "\tInput hopper is empty"},
    {0x01, "\tScanner is not ready"},
};
const std::vector<BitText> Bed2Series2 = {
    {0x08, "\tSheet too thick"},
    {0x04, "\tSheet too thin"},
    {0x02, "\tEnd-of-batch pending"},
    {0x01, "\tInput hopper empty"},
};
const std::vector<BitText> Bed2Lucen = {
    {0x80, "\tScan stalled"},         {0x08, "\tSheet too thick"},    {0x04, "\tSheet too thin"},
    {0x02, "\tEnd-of-batch pending"}, {0x01, "\tInput hopper empty"},
};
// Bits without an entry still count towards the value: 0x0E sets 0x08, 0x04 and 0x02, none of them
// listed, so the operator sees "Bed 2 = 0E" with no line under it.
const std::vector<BitText> Bed2Series8 = {
    {0x40, "\tPick fail error"},
    {0x10, "\tInput hopper drive error"},
    {0x01, "\tInput hopper empty"},
};
const std::vector<BitText> Bed3Series2 = {
    {0x80, "\tSheet failed to leave read head"},
    {0x40, "\tSheet failed to reach read head"},
    {0x20, "\tPre-read dark check error"},
    {0x10, "\tSkew adjustment error"},
};
const std::vector<BitText> Bed3Series8 = {
    {0x80, "\tSheet failed to leave skew sensor"},
    {0x40, "\tSheet failed to reach skew sensor"},
    {0x20, "\tSheet unexpectedly appeared at skew sensor"},
    {0x10, "\tSheet at outside skew sensor"},
    {0x01, "\tSheet at rail skew sensor"},
};
const std::vector<BitText> StackerRS232 = {
    {0x80, "\tSheet failed to leave output sensor"},          {0x40, "\tSheet failed to reach output sensor"},
    {0x20, "\tSheet unexpectedly appeared at output sensor"}, {0x10, "\tSheet at output sensor"},
    {0x08, "\tSheet failed to leave select sensor"},          {0x04, "\tSheet failed to reach select sensor"},
    {0x02, "\tSheet unexpectedly appeared at select sensor"}, {0x01, "\tSheet at select sensor"},
};

// Only the command, bed 2 and bed 3 texts vary between the RS-232 families; the positions are
// common to them. Each index is the first of two bytes, so index 6 covers s[6] and s[7].
Family RS232Family(const std::vector<BitText>& command, const std::vector<BitText>& bed2,
                   const std::vector<BitText>& bed3) {
    return Family{Form::NibblePair,
                  {
                      {"Command = %02X", 6, command},
                      {"Bed = %02X", 8, BedRS232},
                      {"Bed 2 = %02X", 10, bed2},
                      {"Bed 3 = %02X", 18, bed3},
                      {"Stacker = %02X", 22, StackerRS232},
                  },
                  true};
}

const std::vector<BitText> CommandUSB = {
    {0x80, "\tEnd of operation"},
    {0x40, "\tSheet is at print station"},
    {0x20, "\tFeed failed because of a skew error"},
    {0x10, "\tFeed failed because of a thickness error"},
    {0x08, "\tFeed failed because of a jam"},
    {0x04, "\tFeed failed because a stacker is full"},
    {0x02, "\tFeed failed because the input hopper is empty"},
    {0x01, "\tFeed failed because the scanner is not ready"},
};
const std::vector<BitText> PrePrintUSB = {
    {0x08, "\tSheet failed to leave pre-print sensor"},
    {0x04, "\tSheet failed to reach pre-print sensor"},
    {0x02, "\tSheet unexpectedly appeared at pre-print sensor"},
    {0x01, "\tSheet at pre-print sensor"},
};
// Serves both heads, since each has a byte of its own with the same bits. For example 0x72 is 0x40
// + 0x20 + 0x10 + 0x02 and gives four lines, from sheet found to light check error.
const std::vector<BitText> ReadHeadUSB = {
    {0x80, "\tEnd of operation"},         {0x40, "\tSheet found"},       {0x20, "\tDark check from background"},
    {0x10, "\tDark check from no light"}, {0x02, "\tLight check error"}, {0x01, "\tDark check error"},
};

// The sheet at the thickness sensor: the first four bits of both USB families' pick sensor group.
const std::vector<BitText> ThicknessSensorUSB = {
    {0x80, "\tSheet failed to leave thickness sensor"},
    {0x40, "\tSheet failed to reach thickness sensor"},
    {0x20, "\tSheet unexpectedly appeared at thickness sensor"},
    {0x10, "\tSheet is at thickness sensor"},
};

// Takes the first list by value, so the insert works on a copy and the shared thickness sensor
// table stays as it is for the other family.
std::vector<BitText> Joined(std::vector<BitText> first, const std::vector<BitText>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The USB status groups in buffer order: the command group, the bed's own groups (bytes 1 to 6),
// the pre-print sensor, the group of byte 8 and the two read heads.
Family USBFamily(std::vector<Group> bedGroups, Group byte8) {
    // Byte 9 gets no group because it holds the sheet thickness, which StatusSheetThickness reads
    // and which is reported even when zero.
    std::vector<Group> groups{{"Command = %02X", 0, CommandUSB}};
    groups.insert(groups.end(), bedGroups.begin(), bedGroups.end());
    groups.push_back({"Pre-print sensor = %02X", 7, PrePrintUSB});
    groups.push_back(std::move(byte8));
    groups.push_back({"Top read head = %02X", 10, ReadHeadUSB});
    groups.push_back({"Bottom read head = %02X", 11, ReadHeadUSB});
    // The read heads already have groups at bytes 10 and 11, so the RS-232 read head step is
    // switched off; it would look at s[32] and s[33], beyond the 12 bytes of a USB status.
    return Family{Form::Byte, std::move(groups), false};
}

// Byte 4 has no group in this family, so a value there leaves no trace in the output, not even a
// header.
const Family& Corvan10Family() {
    static const Family family = USBFamily(
        {
            {"Bed = %02X",
             1,
             {{0x80, "\tSheet is at print station"},
              {0x20, "\tSkew error"},
              {0x10, "\tThickness error"},
              {0x08, "\tJam"},
              {0x04, "\tStacker is full"},
              {0x02, "\tInput hopper is empty"},
              {0x01, "\tScanner is not ready"}}},
            {"Hopper/Stacker = %02X",
             2,
             {{0x40, "\tPick failed"},
              {0x10, "\tInput hopper drive error"},
              {0x08, "\tOutput hopper is full"},
              {0x04, "\tPrimary select stacker is full"},
              {0x01, "\tInput hopper is empty"}}},
            {"Pick sensor = %02X", 3,
             Joined(ThicknessSensorUSB, {{0x01, "\tThickness sensor \"no paper\" value is zero"}})},
            {"Deskew sensors 3 and 4 = %02X",
             5,
             {{0x10, "\tSheet is at deskew sensor 4"}, {0x01, "\tSheet is at deskew sensor 3"}}},
            {"Deskew sensors 5 and 6 = %02X",
             6,
             {{0x80, "\tSheet failed to leave deskew sensor 6"},
              {0x40, "\tSheet failed to reach deskew sensor 6"},
              {0x20, "\tSheet unexpectedly appeared at deskew sensor 6"},
              {0x10, "\tSheet is at deskew sensor 6"},
              {0x08, "\tSheet failed to leave deskew sensor 5"},
              {0x02, "\tSheet unexpectedly appeared at deskew sensor 5"},
              {0x01, "\tSheet is at deskew sensor 5"}}},
        },
        {"Output sensor = %02X",
         8,
         {{0x80, "\tSheet failed to leave output sensor"},
          {0x40, "\tSheet failed to reach output sensor"},
          {0x20, "\tSheet unexpectedly appeared at output sensor"},
          {0x10, "\tSheet is at output sensor"}}});
    return family;
}

// Bit 0x04 of byte 6 has two entries, and their places matter: 0x05 gives the post read head line,
// then deskew sensor 5, then the post-head skew sensor line. Merging or sorting them would change
// the list the operator sees.
const Family& Corvan15And21Family() {
    static const Family family = USBFamily(
        {
            {"Bed = %02X",
             1,
             {{0x80, "\tSheet is at print station"},
              {0x40, "\tSheet is at deskew station"},
              {0x20, "\tPick function active"},
              {0x10, "\tFeed function active"},
              {0x08, "\tJam"},
              {0x04, "\tStacker is full"},
              {0x02, "\tInput hopper is empty"},
              {0x01, "\tScanner is not ready"}}},
            {"Hopper/Stackers = %02X",
             2,
             {{0x40, "\tPick failed"},
              {0x20, "\tOutput hopper drive error"},
              {0x10, "\tInput hopper drive error"},
              {0x08, "\tOutput hopper is full"},
              {0x04, "\tPrimary select stacker is full"},
              {0x02, "\tSecondary select stacker is full"},
              {0x01, "\tInput hopper is empty"}}},
            {"Pick sensor = %02X", 3,
             Joined(ThicknessSensorUSB,
                    {{0x04, "\tSheet failed to reach pick sensor"}, {0x01, "\tSheet is at pick sensor"}})},
            {"Deskew sensors 1 and 2 = %02X",
             4,
             {{0x80, "\tSheet failed to leave deskew sensor 2"},
              {0x40, "\tSheet failed to reach deskew sensor 2"},
              {0x10, "\tSheet is at deskew sensor 2"},
              {0x01, "\tSheet is at deskew sensor 1"}}},
            {"Deskew sensors 3 and 4 = %02X",
             5,
             {{0x80, "\tSheet failed to leave deskew sensor 4"},
              {0x40, "\tSheet failed to reach deskew sensor 4"},
              {0x10, "\tSheet is at deskew sensor 4"},
              {0x01, "\tSheet is at deskew sensor 3"}}},
            {"Deskew sensors 5 and 6 = %02X",
             6,
             {{0x80, "\tSheet failed to leave deskew sensor 6"},
              {0x40, "\tSheet failed to reach deskew sensor 6"},
              {0x10, "\tSheet is at deskew sensor 6"},
              {0x04, "\tPost read head skew error"},
              {0x01, "\tSheet is at deskew sensor 5"},
              {0x04, "\tSheet skew error at post-head skew sensor"}}},
        },
        {"Select sensors 2 and 3 = %02X",
         8,
         {{0x80, "\tSheet failed to leave select sensor 3"},
          {0x40, "\tSheet failed to reach select sensor 3"},
          {0x20, "\tSheet unexpectedly appeared at select sensor 3"},
          {0x10, "\tSheet is at select sensor 3"},
          {0x08, "\tSheet failed to leave select sensor 2"},
          {0x04, "\tSheet failed to reach select sensor 2"},
          {0x02, "\tSheet unexpectedly appeared at select sensor 2"},
          {0x01, "\tSheet is at select sensor 2"}}});
    return family;
}

// A model outside the catalogue ends at the last return together with the Series2 case, so there
// is always a family to decode with. This matches ReadScannerStatus and StatusSizeForModel, which
// fall back to GetStatus and 50 bytes for such a model.
const Family& FamilyOf(int model) {
    static const Family series2 = RS232Family(CommandSeries2, Bed2Series2, Bed3Series2);
    static const Family lucen = RS232Family(CommandSeries2, Bed2Lucen, Bed3Series2);
    static const Family series8 = RS232Family(CommandSeries8, Bed2Series8, Bed3Series8);
    const ModelEntry* entry = FindModel(model);
    switch (entry ? entry->status : StatusFamily::Series2) {
    case StatusFamily::Series8: return series8;
    case StatusFamily::Corvan10: return Corvan10Family();
    case StatusFamily::Corvan15And21: return Corvan15And21Family();
    case StatusFamily::Lucen: return lucen;
    case StatusFamily::Series2: break;
    }
    return series2;
}

// A nibble pair carries data in the low four bits of each byte, so the high nibbles are masked off
// and the first byte becomes the upper half. With s[6] = 0x38 and s[7] = 0x31 the result is 0x81.
unsigned ValueAt(Form form, const ScannerStatusBytes& status, int index) {
    if (form == Form::Byte) return status.s[index];
    return static_cast<unsigned>(((status.s[index] & 0x0F) << 4) | (status.s[index + 1] & 0x0F));
}

// Formats with one conversion leave b unused, which snprintf allows. The text is cut at 127
// characters; the longest use, two full 32-bit counts after the data-lost header, needs 48.
std::string Format(const char* format, unsigned a, unsigned b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Tests every entry without stopping at the first match, so several set bits each add their line.
// Set bits that no entry covers are passed over.
void AddBits(std::vector<std::string>& lines, const std::vector<BitText>& bits, unsigned value) {
    for (const BitText& b : bits)
        if (value & b.bit) lines.emplace_back(b.text);
}

}  // namespace

size_t StatusSizeForModel(int model) { return IsUSBModel(model) ? 12 : 50; }

// The buffer has 50 bytes for USB models too; size tells how many of them belong to the status.
// When the driver throws, the caller gets no status at all.
ScannerStatusBytes ReadScannerStatus(OMRScanner& driver, int model) {
    ScannerStatusBytes status;
    status.size = StatusSizeForModel(model);
    const ModelEntry* entry = FindModel(model);
    switch (entry ? entry->statusOperation : StatusOperation::GetStatus) {
    case StatusOperation::GetStatus6: driver.GetStatus6(status.s); break;
    case StatusOperation::GetStatus10: driver.GetStatus10(status.s); break;
    case StatusOperation::GetStatus15: driver.GetStatus15(status.s); break;
    case StatusOperation::GetStatus21: driver.GetStatus21(status.s); break;
    case StatusOperation::GetStatus: driver.GetStatus(status.s); break;
    }
    return status;
}

std::vector<std::string> DecodeScannerStatus(int model, const ScannerStatusBytes& status) {
    const Family& family = FamilyOf(model);
    std::vector<std::string> lines;
    for (const Group& g : family.groups) {
        const unsigned value = ValueAt(family.form, status, g.index);
        // Tested on the assembled value, not the raw bytes: an RS-232 pair of 0x30 and 0x30 has
        // empty low nibbles and is left out.
        if (value == 0) continue;
        lines.push_back(Format(g.format, value));
        AddBits(lines, g.bits, value);
        lines.emplace_back();
    }
    // The two nibbles here are separate values, one per head, not halves of one number, so no
    // Group can describe them. The header comes out when either head reports something and shows
    // both: s[32] = 0x30 and s[33] = 0x31 give "00, 01" with a line for the bottom head alone.
    if (family.readHeadNibbles) {
        const unsigned top = status.s[32] & 0x0F, bottom = status.s[33] & 0x0F;
        if (top != 0 || bottom != 0) {
            lines.push_back(Format("Read Head (Top, Bottom) = %02X, %02X", top, bottom));
            AddBits(lines, {{0x02, "\tTop read head light check error"}, {0x01, "\tTop read head dark check error"}},
                    top);
            AddBits(lines,
                    {{0x02, "\tBottom read head light check error"}, {0x01, "\tBottom read head dark check error"}},
                    bottom);
            lines.emplace_back();
        }
    }
    return lines;
}

// The value is the scanner's number as it stands, with no unit conversion. For RS-232, s[24] =
// 0x01 and s[25] = 0x04 give 0x14, shown as 20 because ScanningErrorLines prints it in decimal.
unsigned StatusSheetThickness(int model, const ScannerStatusBytes& status) {
    if (IsUSBModel(model)) return status.s[9];
    return ValueAt(Form::NibblePair, status, 24);
}

std::vector<std::string> ScanningErrorLines(int model, const ScannerStatusBytes* status, uint32_t dataLostFront,
                                            uint32_t dataLostBack) {
    std::vector<std::string> lines;
    // Without a status there is nothing to decode and no thickness, so this one line is the whole
    // answer and the lost-data counts are dropped too.
    if (!status) {
        lines.emplace_back("Scanner status unavailable");
        return lines;
    }
    lines = DecodeScannerStatus(model, *status);
    if (dataLostFront != 0 || dataLostBack != 0) {
        lines.push_back(Format("Data Lost (Top, Bottom) = %u, %u", dataLostFront, dataLostBack));
        lines.emplace_back();
    }
    // Added without a zero test, unlike the groups, so the list is never empty: an all-zero status
    // still gives "Sheet thickness = 0".
    lines.push_back(Format("Sheet thickness = %u", StatusSheetThickness(model, *status)));
    return lines;
}
