#pragma once
// DebugWnd: an opt-in debug log. Nothing happens unless a sink is installed (a debug viewer, a test)
// or the environment variable CORVAN_DEBUG_LOG is set (then each line goes to standard error).
// Each line is formatted into a 1024-character buffer (1023 characters kept).

#include "winkit/ui/TextFormat.h"

#include <functional>
#include <string_view>

using DebugSink = std::function<void(std::string_view line)>;

// Installs the sink (an empty one turns the log off again); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);
bool DebugLogActive();
void DebugWndText(std::string_view line);

template <typename... A>
void DebugWnd(const char* format, const A&... args) {
    if (DebugLogActive()) DebugWndText(FormatText(kDebugBufferSize, format ? format : "", args...));
}
