#pragma once
// The program's numbered texts. A program registers its table once at start-up; the string-number
// forms of FormatMessageBox, FormatWindowText and FormatDlgItemText load their format from here.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

class StringTable {
public:
    static void Set(unsigned id, std::string text);
    static void Add(std::initializer_list<std::pair<unsigned, const char*>> entries);
    static std::optional<std::string> Find(unsigned id);
    // The text of id cut to the 2048-character format buffer; empty when the id has no text.
    static std::string Load(unsigned id);
    static void Clear();
};
