#include "winkit/ui/DebugWnd.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_mutex;
DebugSink g_sink;

bool EnvironmentAsks() {
    static const bool asks = std::getenv("CORVAN_DEBUG_LOG") != nullptr;
    return asks;
}
}  // namespace

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(g_mutex);
    std::swap(g_sink, sink);
    return sink;
}

bool DebugLogActive() {
    std::lock_guard lock(g_mutex);
    return static_cast<bool>(g_sink) || EnvironmentAsks();
}

void DebugWndText(std::string_view line) {
    const std::string text = CutText(line, kDebugBufferSize - 1);
    DebugSink sink;
    {
        // The sink is copied under the lock and called after its release, so a sink may itself log
        // without deadlock.
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        sink(text);
    else if (EnvironmentAsks())
        std::fprintf(stderr, "%s\n", text.c_str());
}
