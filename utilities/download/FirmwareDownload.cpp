#include "utilities/download/FirmwareDownload.h"

#include <optional>

#include "models/ModelCatalogue.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"

namespace {
constexpr uint16_t BootLoaderEntry = 0x0020;
constexpr uint16_t ProbeAddress = 0x0001;
constexpr uint8_t WriteMemoryCommand = 5;
constexpr uint8_t HeadStatusCommand = 0x20;
constexpr int HeadEndMs = 100;
}  // namespace

void SendHexImage(const HexImage& image, ScannerController& link,
                  const std::function<void(size_t bytesSent)>& between) {
    link.Execute(BootLoaderEntry);
    link.SetBootLoaderMode(true);
    // Nothing has been written yet: the first data record always gets its set-address and write
    // command, or its bytes would reach the boot loader as commands.
    std::optional<uint16_t> next;
    size_t sent = 0;
    for (const HexRecord& record : image.records) {
        switch (record.type) {
        case 0:
            if (!next || *next != record.address) {
                link.SetAddress(record.address);
                link.SendCommand(WriteMemoryCommand, false);
            }
            link.WriteBytes(record.data.data(), record.data.size());
            sent += record.data.size();
            next = static_cast<uint16_t>(record.address + record.data.size());
            break;
        case 3:
            link.Execute(record.address);
            next.reset();  // the execute ended the write stream
            break;
        default: break;  // end of file: later records are still sent
        }
        if (between) between(sent);
    }
}

const char* ControllerName(int controller) {
    static const char* const names[4] = {"Bed", "Top Head", "Bottom Head", "Printer"};
    return controller >= 0 && controller < 4 ? names[controller] : "Controller";
}

void SendHexImageReporting(UtilityContext& context, const HexImage& image, ScannerController& link, int controller) {
    const std::string name = ControllerName(controller);
    const std::string total = std::to_string(image.DataBytes());
    context.Step(name + ": sending " + image.path + " (" + total + " bytes)");
    SendHexImage(image, link, [&](size_t sent) {
        KeepWindowAlive();
        context.Count(name + ": " + std::to_string(sent) + " of " + total + " bytes sent", false);
    });
    context.Count(name + ": " + total + " of " + total + " bytes sent", true);
}

void DownloadHexFile(const std::string& path, ScannerController& link) {
    SendHexImage(ReadHexImage(path), link, [](size_t) { KeepWindowAlive(); });
}

std::string NZebFileName(const std::string& path) {
    const size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    const std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
    return stem + ".NZEB_HEX";
}

SoftwareImages PrepareDownload(OMRScanner& scanner, SoftwareFileSet& files, DownloadVariant variant) {
    ScannerController* bed = scanner.GetController(0);
    if (!bed) throw OMRScanner::UnexpectedError();
    const bool nZeb = bed->IsNZebInterface();
    if (nZeb) {
        for (std::string& path : files)
            if (!path.empty()) path = NZebFileName(path);
    }
    SoftwareImages images;
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i].empty()) images[i] = ReadHexImage(files[i]);
    if (!nZeb) return images;

    for (int i = 0; i < 4; ++i) {
        // Download All leaves a printer without a file alone.
        if (variant == DownloadVariant::All && i == 3 && files[3].empty()) continue;
        ScannerController* link = scanner.GetController(i);
        if (!link) throw OMRScanner::UnexpectedError();
        try {
            link->SetAddress(ProbeAddress);
        } catch (...) {
            // No answer: the controller runs its boot loader.
            link->SetBootLoaderMode(true);
        }
    }
    return images;
}

void ReadBedStatus(OMRScanner& scanner, Model model, uint8_t* status10) {
    const ModelEntry* entry = FindModel(model);
    switch (entry ? entry->service.bedStatus : BedStatusOperation::GetBedStatus15) {
    case BedStatusOperation::GetBedStatus10: scanner.GetBedStatus10(status10); break;
    case BedStatusOperation::GetBedStatus15: scanner.GetBedStatus15(status10); break;
    case BedStatusOperation::GetBedStatus21: scanner.GetBedStatus21(status10); break;
    }
}

void ConfirmHeadsAnswer(OMRScanner& scanner, const SoftwareImages& images) {
    for (int i = 1; i <= 2; ++i) {
        if (!images[static_cast<size_t>(i)]) continue;
        ScannerController* head = scanner.GetController(i);
        if (!head) throw OMRScanner::UnexpectedError();
        try {
            head->SendCommand(HeadStatusCommand, false);
            head->ReadByte(-1);  // the status byte; its value is not examined
            head->WaitEndOfOperation(HeadEndMs);
        } catch (const OMRScanner::DeviceError& e) {
            throw Utilities::HeadNotConfirmed(i, e.message, e.Detail());
        } catch (const OMRScanner::ProtocolError& e) {
            throw Utilities::HeadNotConfirmed(i, e.message, e.Detail());
        }
    }
}
