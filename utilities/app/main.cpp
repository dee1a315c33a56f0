/*
 * Starts the service program with default seams; its result becomes the exit code.
 */
#include "utilities/app/UtilitiesStartup.h"

int main(int argc, char** argv) { return RunCorvanUtilities(argc, argv); }
