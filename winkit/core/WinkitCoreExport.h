// Visibility of the data classes: driver modules build with hidden visibility, and the
// error classes must keep one type identity across the library, modules and programs.
#pragma once

#define WINKIT_EXPORT __attribute__((visibility("default")))
