#include "utilities/core/ControllerFailure.h"

#include <array>
#include <cctype>
#include <cstring>
#include <mutex>

#include "drivers/serial/SerialPort.h"
#include "winkit/ui/TextFormat.h"
#include "utilities/core/UtilityErrors.h"

namespace {

constexpr const char* Names[4] = {"bed controller", "top read head controller", "bottom read head controller",
                                  "printer controller"};

struct Link {
    std::string devicePath, portName;
};

std::mutex linksMutex;
std::array<Link, 4> links;  // of the connection opened last; workers read them too

std::array<Link, 4> Links() {
    std::lock_guard lock(linksMutex);
    return links;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The controller whose link a driver text names at its end ("... on virtual:top"), or -1.
int ControllerNamedBy(const std::string& text, const std::array<Link, 4>& known) {
    for (size_t i = 0; i < known.size(); ++i)
        if (!known[i].devicePath.empty() && EndsWith(text, " on " + known[i].devicePath)) return static_cast<int>(i);
    return -1;
}

// The controller whose device a detail starts with ("virtual:top: read failed: ..."), or -1.
int ControllerStartingDetail(const std::string& detail, const std::array<Link, 4>& known) {
    for (size_t i = 0; i < known.size(); ++i)
        if (!known[i].devicePath.empty() && detail.rfind(known[i].devicePath + ": ", 0) == 0)
            return static_cast<int>(i);
    return -1;
}

std::string Who(int controller, const std::array<Link, 4>& known) {
    const Link& link = known[static_cast<size_t>(controller)];
    return FormatText(256, "%s (%s)", Names[controller], link.portName);
}

std::string Line(const std::string& subject, const char* what, const std::string& detail) {
    std::string line = subject + " " + what;
    if (!detail.empty()) line += ": " + detail;
    line += ".";
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    return line;
}

const char* WhatHappened(const OMRScanner::Error& e) {
    if (IsUnanswered(e)) return "does not answer";
    if (dynamic_cast<const OMRScanner::ProtocolNAKError*>(&e)) return "refuses a command";
    if (dynamic_cast<const OMRScanner::ProtocolACKExpectedError*>(&e)) return "answers out of turn";
    return nullptr;
}

}  // namespace

namespace ControllerLinks {
void Remember(int firstPort) {
    std::array<Link, 4> now;
    for (int i = 0; i < 4; ++i)
        now[static_cast<size_t>(i)] = {PortTable::DevicePath(firstPort + i), PortTable::PortName(firstPort + i)};
    std::lock_guard lock(linksMutex);
    links = now;
}
}  // namespace ControllerLinks

bool IsUnanswered(const OMRScanner::Error& error) {
    return dynamic_cast<const OMRScanner::ProtocolACKTimeoutError*>(&error) ||
           dynamic_cast<const OMRScanner::EndOfOperationTimeout*>(&error) ||
           dynamic_cast<const OMRScanner::DeviceReadTimeout*>(&error);
}

std::string ControllerFailureLine(const std::exception_ptr& error) {
    const std::array<Link, 4> known = Links();
    try {
        std::rethrow_exception(error);
    } catch (const Utilities::HeadNotConfirmed& e) {
        if (e.controller < 0 || e.controller > 3) return {};
        return Line("the " + Who(e.controller, known), "does not answer after its download", e.detail);
    } catch (const OMRScanner::Error& e) {
        const std::string message = e.message, detail = e.Detail();
        if (EndsWith(message, " on Bed/Head/Head"))
            return Line("the bed and read head controllers", "do not answer", detail);
        if (const char* what = WhatHappened(e)) {
            const int controller = ControllerNamedBy(message, known);
            if (controller >= 0) return Line("the " + Who(controller, known), what, detail);
        }
        // Port failures name the device at the start of their detail.
        const int controller = ControllerStartingDetail(detail, known);
        if (controller >= 0) {
            const std::string rest = detail.substr(known[static_cast<size_t>(controller)].devicePath.size() + 2);
            return Line("the line to the " + Who(controller, known), "fails", rest);
        }
    } catch (...) {
    }
    return {};
}
