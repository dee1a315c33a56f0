// What happens to an exception that nothing caught: message 1 with the program title when it
// happens on the user-interface thread, a line on stderr otherwise; the process ends with code 1.
#pragma once

#include <string>

void SetLastChanceTitle(const std::string& title);
// Installs the terminate handler (once per process).
void InstallLastChanceHandler();
// The handler itself: reports and ends the process.
[[noreturn]] void LastChance();
