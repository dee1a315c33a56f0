/*
 * Keeps one process-wide map from number to text, with every access made under a single mutex;
 * setting a number again replaces its text.
 */
#include "winkit/ui/StringTable.h"

#include "winkit/ui/TextFormat.h"

#include <map>
#include <mutex>

namespace {
// Built on first use, so texts can be registered even during static initialization.
std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
std::map<unsigned, std::string>& Table() {
    static std::map<unsigned, std::string> t;
    return t;
}
}  // namespace

void StringTable::Set(unsigned id, std::string text) {
    std::lock_guard lock(TableMutex());
    Table()[id] = std::move(text);
}

void StringTable::Add(std::initializer_list<std::pair<unsigned, const char*>> entries) {
    std::lock_guard lock(TableMutex());
    for (const auto& [id, text] : entries) Table()[id] = text ? text : "";
}

std::optional<std::string> StringTable::Find(unsigned id) {
    std::lock_guard lock(TableMutex());
    const auto it = Table().find(id);
    if (it == Table().end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and the table changes.
    return it->second;
}

std::string StringTable::Load(unsigned id) { return CutText(Find(id).value_or(std::string()), kFormatBufferSize - 1); }

void StringTable::Clear() {
    std::lock_guard lock(TableMutex());
    Table().clear();
}
