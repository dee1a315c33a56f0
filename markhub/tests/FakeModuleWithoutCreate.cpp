// A module that loads but lacks the entry point.
extern "C" __attribute__((visibility("default"))) int NotTheEntryPoint() { return 42; }
