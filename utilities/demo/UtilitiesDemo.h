// The built-in simulated scanner of the service program: with CORVAN_SIMULATOR set (not "" or
// "0"), a virtual USB scanner of the configured model sits on the configured port's four lines,
// its hopper holding a 4-mil sheet and the calibration deck face up.
#pragma once

#include <memory>
#include <string>

#include "utilities/core/UtilitySettings.h"

class USBSimulator;

class UtilitiesDemo {
public:
    static bool Requested();

    explicit UtilitiesDemo(const UtilitySettings& settings);
    ~UtilitiesDemo();
    UtilitiesDemo(const UtilitiesDemo&) = delete;
    UtilitiesDemo& operator=(const UtilitiesDemo&) = delete;

    USBSimulator* Scanner() const { return scanner.get(); }
    const std::string& Description() const { return description; }

private:
    std::unique_ptr<USBSimulator> scanner;
    int firstPort = 0;
    std::string description;
};
