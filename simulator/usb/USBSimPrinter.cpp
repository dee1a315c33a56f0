// The printer controller: a text command (normal or inverted), the text, a carriage return.
#include "simulator/usb/USBSimulatorImpl.h"

namespace usbsim {

void USBSimulatorImpl::PrinterCommand(ControllerState& c, uint8_t command, std::vector<Action>& out) {
    if (command == 0x31 || command == 0x32) {
        c.inverted = command == 0x32;
        c.text.clear();
        c.state = State::Text;
    } else {
        EndOperation(c, out);
    }
}

void USBSimulatorImpl::PrinterText(ControllerState& c, uint8_t byte, std::vector<Action>& out) {
    if (byte == 0x0D) {
        c.state = State::Idle;
        AppendToHistory(log.printed, c.text);
        // The printer has no position command: it prints where it prints.
        AppendToHistory(log.prints, SimulatedPrint{c.text, 0, c.inverted});
        AppendToHistory(log.events, SimulatorEvent{SimulatorEvent::Kind::Printed, c.text, 0, c.inverted});
        AppendToHistory(printedInverted, c.inverted);
        EndOperation(c, out);
    } else {
        c.text.push_back(static_cast<char>(byte));
    }
}

}  // namespace usbsim
