// The scanner side of the procedures' whole runs: the simulated scanner of the configured model
// (RS-232, or the USB controllers with their bar code reader) behind the real driver module from
// the factory, and a procedure context.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/attachment/SimulatorAttachment.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/core/ProcedureContext.h"

struct TransportRig {
    explicit TransportRig(Model model = ModelCorvanLucen4, const SimulatedReaders& readers = {})
        : attachment(NextLine()) {
        configuration.Record().model = model;
        attachment.Attach(model, static_cast<int>(configuration.CurrentModelSettings().port), readers);
        sim = dynamic_cast<RS232Simulator*>(attachment.Scanner());
        Sim().SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = "/nonexistent/";
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }

    // The simulated scanner, whatever its family.
    SimulatedScanner& Sim() { return *attachment.Scanner(); }

    Configuration configuration;
    OMRFactory factory;
    ProcedureContext context;
    SimulatorAttachment attachment;
    RS232Simulator* sim = nullptr;  // the RS-232 scanner; null for a USB model

private:
    static std::string NextLine() {
        static std::atomic<int> serial{0};
        return "transport-run-" + std::to_string(serial++);
    }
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
