// A recorded test session's case (case.txt: the model, the port, the steps), recorded against the
// simulators with the trace on, and replayed through the real driver modules in the scanner's
// place.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/SerialTrace.h"
#include "markhub/OMRFactory.h"
#include "simulator/replay/ReplayAttachment.h"
#include "simulator/replay/tests/SessionScript.h"
#include "simulator/rs232/RS232Simulator.h"
#include "simulator/usb/USBSimulator.h"

namespace session_case {

namespace fs = std::filesystem;
using session_script::Words;

// A file that cannot be opened reads as empty text, not as an error; through ReadCase a missing
// case.txt then becomes a Case with no steps, which the session test asserts against.
inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty lines are dropped, so "a\n\nb\n" gives {a, b} and blank lines in expected.txt cannot shift
// the comparison with the outcome.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

// The port counts from 0, and for a USB model it is the first of four consecutive ports.
struct Case {
    Model model = ModelCorvan2;
    bool usb = false;
    bool nZeb = true;
    int port = 0;
    std::vector<std::string> steps;
};

// Lines of fewer than two words and unknown keywords are skipped, and a repeated keyword
// overwrites the earlier one. A model missing from the table throws std::out_of_range.
inline Case ReadCase(const fs::path& folder) {
    static const std::map<std::string, Model> models = {
        {"Corvan2", ModelCorvan2},           {"Corvan3", ModelCorvan3},         {"Corvan4", ModelCorvan4},
        {"Corvan6", ModelCorvan6},           {"Corvan8", ModelCorvan8},         {"CorvanLucen2", ModelCorvanLucen2},
        {"CorvanLucen4", ModelCorvanLucen4}, {"PellamScore", ModelPellamScore}, {"Corvan15USB", ModelCorvan15USB},
        {"Corvan21USB", ModelCorvan21USB}};
    Case c;
    for (const std::string& line : Lines(ReadText(folder / "case.txt"))) {
        std::vector<std::string> w = Words(line);
        if (w.size() < 2) continue;
        if (w[0] == "model") {
            c.model = models.at(w[1]);
            // Taken from the name as written: "Corvan15USB" gives true, "Corvan3" false. Record
            // picks its simulator by this flag.
            c.usb = w[1].find("USB") != std::string::npos;
        } else if (w[0] == "board") {
            c.nZeb = w[1] == "nzeb";
        } else if (w[0] == "port") {
            // The file counts from 1 as in COM names, the port table from 0: "port 3" gives 2.
            c.port = std::atoi(w[1].c_str()) - 1;
        } else if (w[0] == "steps") {
            c.steps.assign(w.begin() + 1, w.end());
        }
    }
    return c;
}

class Scratch {
public:
    Scratch() {
        // The process id keeps concurrent test processes apart, the counter the instances within
        // one. An earlier process may have had the same id, so leftovers are removed first.
        path = fs::temp_directory_path() / ("corvan-replay-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
    fs::path path;
    static inline int n = 0;
};

inline SheetFault FaultNamed(const std::string& name) {
    static const std::map<std::string, SheetFault> faults = {
        {"Jam", SheetFault::Jam}, {"DataLost", SheetFault::DataLost}, {"Thickness", SheetFault::Thickness}};
    return faults.at(name);
}

// Runs the case against the simulator with the trace on; the session's files go into `into`.
inline std::vector<std::string> Record(const Case& c, const fs::path& into) {
    Scratch trace;
    // The variable is process-wide, so it is set before the simulator and the driver exist and
    // unset once both are done; otherwise later runs would see it too.
    setenv("CORVAN_SERIAL_TRACE", trace.path.c_str(), 1);
    std::unique_ptr<SimulatedScanner> sim;
    std::vector<int> ports;
    if (c.usb) {
        const std::string names[4] = {"rec-bed", "rec-top", "rec-bottom", "rec-printer"};
        USBSimulatorOptions options;
        options.nZeb = c.nZeb;
        sim = CreateUSBSimulator(c.model, names, "", options);
        // With port 0, rec-bed gets index 0 (COM1) and rec-printer index 3 (COM4).
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(c.port + i, "virtual:" + names[i]);
        // Only a session that reads finds sheets in the hopper (the status sessions show it empty).
        if (std::find(c.steps.begin(), c.steps.end(), "read") != c.steps.end())
            for (int i = 1; i <= 3; ++i) sim->Deck().Add(MakeDemoSheet(i, 40, 40, false));
    } else {
        sim = CreateRS232Simulator(c.model, "rec-line");
        PortTable::SetOverride(c.port, "virtual:rec-line");
        for (int i = 1; i <= 3; ++i) sim->Deck().Add(MakeDemoSheet(i, 40, 40, false));
    }
    std::vector<std::string> outcome;
    {
        // The inner scope destroys the factory while the simulator and the port overrides are
        // still in place.
        OMRFactory factory;
        OMRScanner* driver = factory.Create(c.model);
        EXPECT_NE(driver, nullptr) << factory.LastFailureText();
        if (driver)
            outcome = session_script::Run(*driver, c.usb, c.port, c.steps, [&](const std::string& step) {
                // "fault:Jam" puts a jam on the simulator's deck. Replay passes an empty callback
                // instead: it has no deck, and the fault's effects come from the recorded bytes.
                if (step.rfind("fault:", 0) == 0) sim->Deck().FaultNext(FaultNamed(step.substr(6)));
            });
    }
    sim.reset();
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(c.port + i, "");
    unsetenv("CORVAN_SERIAL_TRACE");
    const std::string session = SerialTrace::SessionFolder(trace.path.string());
    // Old traces go first because copy_file throws when the target exists, and because a port no
    // longer recorded would leave a stale file. Only .trace files are removed, so case.txt and
    // expected.txt survive when the target is the session's own folder.
    for (const auto& old : fs::directory_iterator(into))
        if (old.path().extension() == ".trace") fs::remove(old.path());
    for (const auto& file : fs::directory_iterator(session)) fs::copy_file(file.path(), into / file.path().filename());
    return outcome;
}

struct Replayed {
    std::vector<std::string> outcome;
    bool complete = false;
    bool diverged = false;
    std::string summary;
};

inline Replayed Replay(const Case& c, const fs::path& session, bool paced = false) {
    Replayed r;
    // Attached before the driver is created, so that the recorded lines are there when the steps
    // open their ports.
    ReplayAttachment replay(session.string(), paced);
    EXPECT_FALSE(replay.Failed()) << replay.Error();
    {
        OMRFactory factory;
        OMRScanner* driver = factory.Create(c.model);
        EXPECT_NE(driver, nullptr) << factory.LastFailureText();
        if (driver) r.outcome = session_script::Run(*driver, c.usb, c.port, c.steps, [](const std::string&) {});
    }
    // The port threads may still be taking the last bytes when the steps return, so this waits up
    // to five seconds before the divergence and the summary are read.
    r.complete = replay.WaitComplete(std::chrono::seconds(5));
    r.diverged = replay.Diverged();
    r.summary = replay.Summary();
    return r;
}

}  // namespace session_case
