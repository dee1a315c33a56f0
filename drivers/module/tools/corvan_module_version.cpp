// Prints the file version of driver modules without loading them.
// Usage: corvan_module_version MODULE...
#include <cstdio>
#include <string>

#include "drivers/module/ModuleVersion.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE...\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::string version;
        if (corvan::ReadModuleVersion(argv[i], version)) {
            std::printf("%s\t%s\n", argv[i], version.c_str());
        } else {
            std::fprintf(stderr, "%s: no version record\n", argv[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
