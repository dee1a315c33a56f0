// The factory of driver modules: programs ask for a driver by Model and never name a module.
#pragma once

#include <cstdint>

#include "OMRScanner.h"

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

    // A usable, unopened driver for the model; the factory owns it and destroys an earlier
    // driver of the same model first. Throws Error for a missing module, a file that does
    // not load, or one without Create.
    OMRScanner* Create(Model model);

private:
    uint32_t m_reserved[2] = {};  // the two values programs never look at
    struct State;
    State* state;
};
