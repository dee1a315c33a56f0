// The factory of driver modules: programs ask for a driver by Model and never name a module.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/interface/OMRScanner.h"

class CORVAN_EXPORT OMRFactory {
public:
    class CORVAN_EXPORT Error {
    public:
        virtual ~Error();
    };

    OMRFactory();
    ~OMRFactory();
    OMRFactory(const OMRFactory&) = delete;
    OMRFactory& operator=(const OMRFactory&) = delete;

    // A usable, unopened driver for the model. The factory owns it; a program drives one
    // scanner at a time, so every earlier driver (of any model) is destroyed first and its
    // ports are free. Throws Error for a missing module, a file that does not load, or one
    // without Create.
    OMRScanner* Create(Model model);

    // Why the last Create failed (None after a success), for debug output and diagnostics:
    // a missing module is told apart from one that is there but broken.
    enum class Failure { None, UnknownModel, ModuleMissing, LoadFailed, NoEntryPoint, CreateFailed };
    Failure LastFailure() const;
    // One line naming the file or directories tried and the loader's own text.
    std::string LastFailureText() const;

private:
    uint32_t m_reserved[2] = {};  // the two values programs never look at
    struct State;
    State* state;
};
