/*
 * Hands the command line to RunVetra, whose result is the exit code.
 */
#include "vetra/app/Startup.h"

int main(int argc, char** argv) { return RunVetra(argc, argv); }
