// A controller that answers anything: each time the host sends, the controller replies with the
// next piece of the input (some pieces followed by a break, the earlier board's end of an
// operation); once the input is used up the line is unplugged, so every wait ends at once. The
// bed status, the editor's register and memory lines and a firmware download then either finish
// or fail with a driver error: nothing else escapes, nothing hangs, every buffer holds.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"
#include "drivers/usb/USBScannerDriver.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/download/FirmwareDownload.h"
#include "utilities/editor/ControllerByteCache.h"

// The download's pause between records keeps the service program's window alive and its
// progress lines go to the operator; there is neither here.
void KeepWindowAlive() {}
void UtilityContext::Step(const std::string&) {}
void UtilityContext::Count(const std::string&, bool) {}

namespace {

constexpr int FirstPort = 8;  // COM9..COM12

struct Piece {
    std::vector<uint8_t> bytes;
    bool breakAfter = false;
};

// A piece: one byte with its length (low five bits) and a break flag (bit 5), then its bytes.
std::vector<Piece> Pieces(const uint8_t* data, size_t size) {
    std::vector<Piece> pieces;
    for (size_t at = 0; at < size;) {
        Piece p;
        const size_t length = data[at] & 0x1F;
        p.breakAfter = (data[at] & 0x20) != 0;
        ++at;
        const size_t n = length < size - at ? length : size - at;
        p.bytes.assign(data + at, data + at + n);
        at += n;
        pieces.push_back(std::move(p));
    }
    return pieces;
}

class AnsweringController {
public:
    AnsweringController(std::vector<Piece> script, bool nZeb) : pieces(std::move(script)) {
        for (int i = 0; i < 4; ++i) {
            lines[i] = VirtualLine::Create("fuzz-usb-" + std::to_string(i));
            lines[i]->LoopHostDsrToDtr(nZeb);
            PortTable::SetOverride(FirstPort + i, "virtual:" + lines[i]->Name());
        }
        thread = std::thread([this] { Answer(); });
    }
    ~AnsweringController() {
        stop = true;
        lines[0]->Unplug();
        thread.join();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }

private:
    // Waits briefly for the host to send, then answers with the next piece; a silent host gets
    // the piece anyway, so bytes the host did not ask for come too.
    void Answer() {
        VirtualLineEnd& end = lines[0]->DeviceEnd();
        uint8_t buffer[256];
        try {
            for (const Piece& p : pieces) {
                if (stop) return;
                end.Read(buffer, sizeof buffer, 5);
                if (!p.bytes.empty()) end.Write(p.bytes.data(), p.bytes.size());
                if (p.breakAfter) {
                    end.SetBreak(true);
                    end.SetBreak(false);
                }
            }
        } catch (const std::exception&) {
            return;  // unplugged
        }
        lines[0]->Unplug();
    }

    std::vector<Piece> pieces;
    std::shared_ptr<VirtualLine> lines[4];
    std::atomic<bool> stop{false};
    std::thread thread;
};

HexImage SmallImage() {
    HexImage image;
    image.records.push_back({0, 0x0100, std::vector<uint8_t>(16, 0x5A)});
    image.records.push_back({0, 0x0110, std::vector<uint8_t>(8, 0xA5)});
    image.records.push_back({0, 0x0200, std::vector<uint8_t>(4, 0x11)});
    image.records.push_back({3, 0x0100, {}});
    image.records.push_back({1, 0, {}});
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool nZeb = (data[0] & 1) != 0;
    const int operation = (data[0] >> 1) % 4;
    const bool model21 = (data[0] & 0x10) != 0;
    AnsweringController controller(Pieces(data + 1, size - 1), nZeb);

    std::unique_ptr<USBScannerDriver> driver;
    if (model21)
        driver = std::make_unique<Corvan21USB>();
    else
        driver = std::make_unique<Corvan15USB>();
    try {
        driver->OpenUSB(FirstPort, false);
    } catch (const OMRScanner::Error&) {
        return 0;
    }
    ScannerController& bed = *driver->GetController(0);
    try {
        switch (operation) {
        case 0: {
            uint8_t status[10 + 16];
            for (uint8_t& b : status) b = 0xEE;
            ReadBedStatus(*driver, model21 ? ModelCorvan21USB : ModelCorvan15USB, status);
            for (size_t i = 10; i < sizeof status; ++i)
                if (status[i] != 0xEE) std::abort();  // ten bytes and no more
            break;
        }
        case 1:
        case 2: {
            const int space = operation == 1 ? ControllerByteCache::Registers : ControllerByteCache::Memory;
            ControllerByteCache cache([&bed](int) -> ScannerController& { return bed; }, 0, space);
            const unsigned address = space == ControllerByteCache::Registers ? 0x47 : 0xE012;
            const uint8_t value = cache.Fetch(address);
            if (!cache.IsLoaded(address)) std::abort();
            // A line that could not be read shows zeros.
            if (cache.HasError() && value != 0) std::abort();
            // A typed byte shows when the controller took it, else the byte shown before stays.
            cache.TakeError();
            const uint8_t typed = static_cast<uint8_t>(value + 1);
            cache.Write(address, typed);
            if (cache.Fetch(address) != (cache.TakeError() ? value : typed)) std::abort();
            break;
        }
        case 3: SendHexImage(SmallImage(), bed); break;
        }
    } catch (const OMRScanner::Error&) {
    }
    driver->Close();
    return 0;
}
