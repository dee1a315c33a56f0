// What a procedure started from the main menu receives: the owner of its dialogs, the
// operator-interaction service, the scanner access, the configuration, the program modes and
// the values it keeps for the program's run. Procedures run synchronously on the
// user-interface thread, one at a time, so the context is never shared between threads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "drivers/interface/OMRScanner.h"
#include "connection/ScanningWindows.h"  // ScanningErrorChoice
#include "vetra/core/ProgramModes.h"

class QWidget;
class OMRFactory;
class Configuration;
class OperatorInteraction;

class ProcedureContext {
public:
    QWidget* parent = nullptr;               // the main window (owner of every dialog)
    Configuration* configuration = nullptr;  // the live configuration
    OMRFactory* factory = nullptr;           // the program-wide driver factory
    ProgramModes modes;
    std::string rootDirectory;  // scanner root directory, ends in '/'

    // Scanner access (a `Scanner` is built on the context): the factory unless a test puts a
    // driver of its own here. The returned driver is owned by the factory (or the test), never
    // by the caller.
    std::function<OMRScanner*(Model)> createDriver;

    // The "Scanning Error" dialog; empty means the real dialog. Tests script the choice here.
    std::function<ScanningErrorChoice(QWidget* owner, OMRScanner* driver, const SheetRecord& record)> scanningError;

    // Every message box, question, file and print dialog of a procedure goes through this
    // service (tests install a scripted one).
    OperatorInteraction& Interaction() const;

    bool IsManufacturingMode() const { return modes.manufacturing; }
    bool IsMaintenanceMode() const { return modes.maintenance; }

    // The value of type T that procedures keep for the program's run: made (value-initialised)
    // on first use, the same object on every later call, gone with the context.
    template <class T>
    T& Kept() {
        auto& slot = kept[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> kept;
};
