// The steps a recorded test session runs through a driver, and what they gave, one line a
// step: recorded against a simulator once, then replayed and compared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/SheetRecord.h"

namespace session_script {

inline std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char h[4];
    for (size_t i = 0; i < count; ++i) {
        snprintf(h, sizeof h, "%02X", bytes[i]);
        text += h;
    }
    return text;
}

// FNV-1a of the sheet's levels and counts: equal records, equal text.
inline std::string SheetText(const SheetRecord& r) {
    uint64_t hash = 1469598103934665603ull;
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    char text[32];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Runs each step; `beforeStep` lets a recording act on the simulator ("fault:NAME").
template <typename BeforeStep>
std::vector<std::string> Run(OMRScanner& driver, bool usb, int port, const std::vector<std::string>& steps,
                             BeforeStep beforeStep) {
    std::vector<std::string> outcome;
    for (const std::string& step : steps) {
        beforeStep(step);
        if (step.rfind("fault:", 0) == 0) continue;
        std::string line = step + ":";
        try {
            if (step == "open") {
                if (usb)
                    driver.OpenUSB(port, false);
                else
                    line += " " + std::to_string(driver.Open(port, PortSettings{}));
            } else if (step == "status") {
                uint8_t status[50] = {};
                if (usb) {
                    uint8_t bed[12] = {};
                    const int rc =
                        driver.GetModel() == ModelCorvan21USB ? driver.GetStatus21(bed) : driver.GetStatus15(bed);
                    line += " " + std::to_string(rc) + " " + Hex(bed, sizeof bed);
                } else {
                    driver.GetStatus(status);
                    line += " " + Hex(status, sizeof status);
                }
            } else if (step == "ready") {
                driver.SetReady(true);
            } else if (step == "read") {
                auto record = std::make_unique<SheetRecord>();
                const int rc = driver.ReadSheet(record.get(), 1, false);
                line += " " + std::to_string(rc) + " " + SheetText(*record);
            } else if (step == "close") {
                line += " " + std::to_string(driver.Close() != 0);
            } else {
                line += " unknown step";
            }
        } catch (const OMRScanner::Error& e) {
            line += std::string(" error ") + e.message;
        }
        outcome.push_back(line);
    }
    return outcome;
}

inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace session_script
