// The bar code reader on its own line: detection and greeting answers at its own rate, and
// each sheet's option text as the sheet passes (or, for one kind, when the host raises DTR).
#include "simulator/usb/USBSimulatorImpl.h"

namespace usbsim {

void USBSimulatorImpl::DeliverReaderText(const SheetRecord& rec) {
    if (!readerLine) return;
    std::string text;
    for (const auto& field : rec.OptionFields()) text += field + "\r\n";
    if (text.empty()) return;
    {
        std::lock_guard lock(mutex);
        if (readerSilent) return;
    }
    if (options.reader == USBSimReader::KindAWithDtr) {
        std::lock_guard lock(readerMutex);
        readerPending += text;  // sent when the host raises DTR
        return;
    }
    try {
        readerLine->DeviceEnd().Write(text);  // as the sheet passes the reader
    } catch (const std::exception&) {
    }
}

void USBSimulatorImpl::RunReader() {
    PreciseWakeUps();
    VirtualLineEnd& end = readerLine->DeviceEnd();
    uint64_t seen = 0;
    uint32_t dtrRises = end.DsrRiseCount();
    bool answerDtr = false;
    std::string input;
    uint8_t buffer[256];
    while (!stopping) {
        try {
            seen = end.WaitEvent(seen, WakeSliceMs);
            // Counted before the input is taken: whatever the host sent before raising
            // DTR is then taken in this round. Counting rises, not looking at the level,
            // also catches a short drop that came and went while this thread was away.
            const uint32_t nowRises = end.DsrRiseCount();
            std::string send;
            for (;;) {
                const size_t n = end.Read(buffer, sizeof buffer, 0);
                if (n == 0) break;
                input.append(reinterpret_cast<char*>(buffer), n);
            }
            const uint32_t baud = readerLine->HostBaudRate();
            const bool silent = [&] {
                std::lock_guard lock(mutex);
                return readerSilent;
            }();
            auto consume = [&](const std::string& pattern) {
                const size_t at = input.find(pattern);
                if (at == std::string::npos) return false;
                input.erase(0, at + pattern.size());
                return true;
            };
            const uint32_t ownBaud = options.reader == USBSimReader::KindB ? 19200 : 9600;
            if (baud != ownBaud) {
                input.clear();  // at another rate the reader sees only noise
            } else if (options.reader == USBSimReader::KindB) {
                if (consume("\x1B"
                            "E"))
                    send += "ready 02.7\r\nready 02.7\r\n";
            } else {
                if (consume("\x11"
                            "2423"
                            "\x1A"))
                    send += "AA8B0000";
                if (consume("\x11"
                            "2880"))
                    answerDtr = true;
            }
            if (input.size() > 64) input.erase(0, input.size() - 64);
            std::lock_guard lock(readerMutex);
            if (options.reader == USBSimReader::KindAWithDtr && nowRises != dtrRises) {
                if (!readerPending.empty()) {
                    send += readerPending;
                    readerPending.clear();
                } else if (answerDtr) {
                    send += "1 <>\r\n";
                    answerDtr = false;
                }
            }
            dtrRises = nowRises;
            if (!send.empty() && !silent) end.Write(send);
        } catch (const std::exception&) {
            Sleep(WakeSliceMs);
        }
    }
}

}  // namespace usbsim
