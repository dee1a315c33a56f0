// Serves one port of a recorded session on a pseudo-terminal and prints the device path, so any
// program can talk to a recorded RS-232 scanner (see docs/session-format.md).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "simulator/common/PtyTool.h"
#include "simulator/replay/ReplayLines.h"
#include "simulator/replay/ReplayPort.h"
#include "simulator/replay/SessionRecording.h"

namespace {

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--paced] [--port COMn] SESSION-FOLDER|PORT-FILE\n"
                 "  serves the recorded scanner of one port on a pseudo-terminal; prints its path first\n"
                 "  --paced     answer as long after the host's acts as recorded (default: at once)\n"
                 "  --port COMn the port of a session that recorded several\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    bool paced = false;
    std::string path, portName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paced") {
            paced = true;
        } else if (arg == "--port" && i + 1 < argc) {
            portName = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (path.empty()) {
        Usage(argv[0]);
        return 2;
    }
    std::string error;
    std::optional<SessionRecording> session = ReadSessionRecording(path, error);
    if (!session) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const PortRecording* recording = nullptr;
    std::string names;
    for (const PortRecording& port : session->ports) {
        names += (names.empty() ? "" : ", ") + port.port;
        if (port.port == portName || (portName.empty() && session->ports.size() == 1)) recording = &port;
    }
    if (!recording) {
        std::fprintf(stderr, "%s: the session has the ports %s; name one with --port\n", path.c_str(), names.c_str());
        return 2;
    }

    PtyToolStop stop;
    const std::unique_ptr<PtyReplayLine> line = OpenPtyToolLine<PtyReplayLine>();
    if (!line) return 1;
    DivergenceReport report(session->folder);
    ReplayPort replay(*recording, *line, report, paced);
    std::thread serving([&] { replay.Run(); });
    PrintDevicePath(line->DevicePath());

    stop.Wait();
    line->Stop();
    serving.join();
    std::fprintf(stderr, "%s: %zu of %zu records%s\n", recording->port.c_str(), replay.RecordsDone(),
                 recording->records.size(), replay.Diverged() ? ", diverged" : "");
    return replay.Diverged() ? 1 : 0;
}
