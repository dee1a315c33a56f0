/*
 * Builds the simulator, starts and stops its threads, and lets a caller watch and disturb it while
 * they run. Four controller threads and a transport thread serve the lines, with one more when a
 * bar code reader is wired. State shared with them is read and changed under the mutex, and
 * histories are handed out as copies; calls on the lines themselves take no lock here. A fault set
 * here is only noted, and shows when a controller thread next meets it.
 */
#include "simulator/usb/USBSimulator.h"

#include <stdexcept>

#include "models/ModelCatalogue.h"
#include "simulator/usb/USBSimulatorImpl.h"

#include <algorithm>

namespace usbsim {

USBSimulatorImpl::USBSimulatorImpl(Model model, const std::string names[4], const std::string& readerName,
                                   const USBSimulatorOptions& options)
    : model(model), options(options), fiber(options.fiberLoopback) {
    for (int i = 0; i < 4; ++i) {
        auto& c = controllers[i];
        c.index = i;
        c.line = VirtualLine::Create(names[i]);
        c.line->SetPacing(options.paced);
        // Covers all 16-bit addresses, so a controller's address can wrap from FFFFh to 0000h and
        // still index inside it.
        c.memory.assign(65536, 0xFF);
    }
    // The N-ZEB board loops DTR back to DSR on the bed's port: that is how the host tells the boards apart.
    if (options.nZeb) controllers[Bed].line->LoopHostDsrToDtr(true);
    // No thread runs yet, so the resets need no lock.
    ResetBed();
    for (int h : {TopHead, BottomHead}) ResetHead(controllers[h]);
    if (!readerName.empty() && options.reader != USBSimReader::None) {
        readerLine = VirtualLine::Create(readerName);
        readerLine->SetPacing(options.paced);
    }
    // Threads start only after all four lines exist: in fiber mode Relay reaches from one
    // controller to its peer's line.
    for (auto& c : controllers) c.thread = std::thread([this, &c] { RunController(c); });
    transport = std::thread([this] { RunTransport(); });
    if (readerLine) readerThread = std::thread([this] { RunReader(); });
}

USBSimulatorImpl::~USBSimulatorImpl() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a thread that tests it under that lock before waiting on
        // feedWake cannot miss the notification.
        stopping = true;
    }
    feedWake.notify_all();
    if (transport.joinable()) transport.join();
    // These threads are not notified; they see the flag when their wait of WakeSliceMs runs out.
    for (auto& c : controllers)
        if (c.thread.joinable()) c.thread.join();
    if (readerThread.joinable()) readerThread.join();
}

// ---- SimulatedScanner ----
void USBSimulatorImpl::SetOperatorReady(bool ready) {
    std::lock_guard lock(mutex);
    // Only the change from not ready to ready clears a jam; repeating true leaves it.
    if (ready && !operatorReady) ClearJam();  // the operator readies the scanner once the path is clear
    operatorReady = ready;
}
void USBSimulatorImpl::SetStandingFault(SheetFault fault) {
    std::lock_guard lock(mutex);
    standing = fault;
}
SimulatorLog USBSimulatorImpl::Log() const {
    std::lock_guard lock(mutex);
    return log;
}
void USBSimulatorImpl::SetPaced(bool on) {
    for (auto& c : controllers) c.line->SetPacing(on);
    if (readerLine) readerLine->SetPacing(on);
    // Overwrites an earlier SetFeedInterval, so a custom interval must be set after this call.
    SetFeedInterval(on ? ModelEntryOf(model).sheetTransportMs : 0);
}
void USBSimulatorImpl::SetFeedInterval(int ms) {
    std::lock_guard lock(mutex);
    feedIntervalMs = std::max(ms, 0);
}

// ---- USB specifics ----
void USBSimulatorImpl::InjectLinkFault(int controller, USBLinkFault fault, int command) {
    std::lock_guard lock(mutex);
    // Each entry serves one command, the oldest match first. A negative command matches any: with
    // Nak for -1 queued before NoAck for 24h, a 24h takes the Nak.
    At(controller).faults.push_back({fault, command});
}
void USBSimulatorImpl::SetSilent(int controller, bool silent) {
    std::lock_guard lock(mutex);
    if (controller == Reader)
        readerSilent = silent;
    else
        At(controller).silent = silent;
}
void USBSimulatorImpl::CutNextReply(int controller, size_t bytes) {
    std::lock_guard lock(mutex);
    // Stays pending through the common commands (00h to 06h) and shortens the first data reply a
    // device command gives at once. With 10, a 48-byte scan line ends after 10 bytes.
    At(controller).cutReply = bytes;
}
void USBSimulatorImpl::SetDataLostHead(int controller) {
    std::lock_guard lock(mutex);
    dataLostHead = controller;
}
void USBSimulatorImpl::Unplug(int controller) {
    if (controller == Reader) {
        if (readerLine) readerLine->Unplug();
    } else {
        At(controller).line->Unplug();
    }
}
uint8_t USBSimulatorImpl::Register(int controller, uint8_t index) const {
    std::lock_guard lock(mutex);
    return At(controller).regs[index];
}
void USBSimulatorImpl::SetRegister(int controller, uint8_t index, uint8_t value) {
    std::lock_guard lock(mutex);
    // Unlike a host write, this does not run BedRegisterWritten for the bed.
    At(controller).regs[index] = value;
}
std::vector<uint8_t> USBSimulatorImpl::Memory(int controller, uint16_t address, size_t count) const {
    std::lock_guard lock(mutex);
    std::vector<uint8_t> out;
    // Wraps like the controller's address: two bytes from FFFFh are FFFFh and 0000h.
    for (size_t i = 0; i < count; ++i) out.push_back(At(controller).memory[(address + i) & 0xFFFF]);
    return out;
}
bool USBSimulatorImpl::InBootLoader(int controller) const {
    std::lock_guard lock(mutex);
    return At(controller).bootLoader;
}
void USBSimulatorImpl::SetBootLoader(int controller, bool on) {
    std::lock_guard lock(mutex);
    if (on)
        EnterBootLoader(At(controller));
    else
        At(controller).bootLoader = false;
    // Drops a half-received command, so the next byte is not taken as its parameter or data. Bytes
    // already stored stay in memory, but that write gets no record.
    At(controller).state = State::Idle;
}
std::vector<USBWriteRecord> USBSimulatorImpl::Writes(int controller) const {
    std::lock_guard lock(mutex);
    return At(controller).writes;
}
USBBootLoaderSession USBSimulatorImpl::BootLoaderSession(int controller) const {
    std::lock_guard lock(mutex);
    return At(controller).session;
}
std::vector<uint8_t> USBSimulatorImpl::Commands(int controller) const {
    std::lock_guard lock(mutex);
    // Commands are listed before faults apply, so one answered with Nak or lost to NoAck appears
    // too.
    return At(controller).commands;
}
USBLineTally USBSimulatorImpl::Tally(int controller) const {
    std::lock_guard lock(mutex);
    return At(controller).tally;
}
std::vector<bool> USBSimulatorImpl::PrintedInverted() const {
    std::lock_guard lock(mutex);
    return printedInverted;
}
bool USBSimulatorImpl::Folded() const {
    std::lock_guard lock(mutex);
    return folded;
}
std::pair<int, int> USBSimulatorImpl::ThicknessLimits() const {
    std::lock_guard lock(mutex);
    return {thicknessLow, thicknessHigh};
}
size_t USBSimulatorImpl::HostBreaks(int controller) const {
    std::lock_guard lock(mutex);
    return At(controller).hostBreaks;
}

void USBSimulatorImpl::SetStuckBits(int controller, uint16_t first, uint16_t last, uint8_t mask, uint8_t value) {
    std::lock_guard lock(mutex);
    ControllerState& c = At(controller);
    // The range includes both ends and acts on later host writes only. With mask 0Fh and value
    // 05h, a written A3h is stored as A5h, while the write record keeps A3h. Mask 0 turns it off.
    c.stuckFirst = first;
    c.stuckLast = last;
    c.stuckMask = mask;
    c.stuckValue = value;
}
bool USBSimulatorImpl::IsHostOpen(int controller) const { return At(controller).line->IsHostOpen(); }

ControllerState& USBSimulatorImpl::At(int i) {
    if (i < 0 || i > 3) throw std::out_of_range("controller");
    return controllers[i];
}

const ControllerState& USBSimulatorImpl::At(int i) const {
    if (i < 0 || i > 3) throw std::out_of_range("controller");
    return controllers[i];
}

}  // namespace usbsim

std::unique_ptr<USBSimulator> CreateUSBSimulator(Model model, const std::string names[4], const std::string& readerName,
                                                 const USBSimulatorOptions& options) {
    return std::make_unique<usbsim::USBSimulatorImpl>(model, names, readerName, options);
}

// Gives the sum a boot loader session builds in imageSum, so the two can be compared. Each byte
// adds its address times 257 plus its value: 02h, 03h at 0010h give 4114 + 4372 = 8486. Block
// order does not matter, and addresses wrap at 16 bits as the controller's do.
uint32_t USBImageSum(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& blocks) {
    uint32_t sum = 0;
    for (const auto& [start, bytes] : blocks)
        for (size_t i = 0; i < bytes.size(); ++i)
            sum += static_cast<uint32_t>(static_cast<uint16_t>(start + i)) * 257u + bytes[i];
    return sum;
}
