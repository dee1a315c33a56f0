// The scanner side of the transport tests' whole runs: the RS-232 scanner simulator of the
// configured model behind the real driver module from the factory, and a procedure context.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "vetra/core/ProcedureContext.h"

struct TransportRig {
    explicit TransportRig(Model model = ModelCorvanLucen4) {
        configuration.Record().model = model;
        static std::atomic<int> serial{0};
        line = "transport-run-" + std::to_string(serial++);
        sim = CreateRS232Simulator(model, line);
        PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "virtual:" + line);
        sim->SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = "/nonexistent/";
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    ~TransportRig() { PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), ""); }

    Configuration configuration;
    OMRFactory factory;
    ProcedureContext context;
    std::string line;
    std::unique_ptr<RS232Simulator> sim;
};

// Runs the event loop until done() holds or timeoutMs passed; whether it holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
