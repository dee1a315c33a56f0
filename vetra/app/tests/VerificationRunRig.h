// A read verification run on the simulated scanner: a template of two sheets with the longest
// names a sheet has, saved where the program looks for templates, and the demo deck it reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/ScratchDirectory.h"
#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/transport/tests/TransportRig.h"
#include "vetra/verification/ReadVerificationTemplate.h"

inline std::string TwoSheetTemplateText() {
    std::string text = "Template {\n";
    for (const char* name : {"Desk Test Sheet 1 Face Down", "Desk Test Sheet 2 Face Down"}) {
        text += std::string("  Sheet \"") + name + "\" {\n";
        for (const char* side : {"Front", "Back"}) {
            text += std::string("    ") + side + " {\n";
            for (int t = 0; t < 8; ++t) {
                std::string line(47, 'L');
                for (int c = 0; c < 47; ++c)
                    if ((c + t) % 4 == 0) line[c] = 'H';
                if (t == 0) line.replace(0, 3, name[15] == '1' ? "BWW" : "WBW");
                text += "      " + line + "\n";
            }
            text += "    }\n";
        }
        text += "  }\n";
    }
    return text + "}\n";
}

struct VerificationRunRig {
    explicit VerificationRunRig(const DemoDeckOptions& options) {
        const std::string root = folder.Dir().string() + "/";
        std::filesystem::create_directories(root + "Vetra Templates");
        templatePath = root + "Vetra Templates/Desktst.tpl";
        std::ofstream(templatePath, std::ios::binary) << TwoSheetTemplateText();
        ReadVerificationTemplate tpl;
        EXPECT_NO_THROW(tpl.Load(templatePath));
        rig.context.rootDirectory = root;
        rig.sim->Deck().Set(BuildDemoDeck(tpl, options).sheets);
    }

    ScratchDirectory folder;
    std::string templatePath;
    TransportRig rig;
};
