// Work handed from a worker thread to the thread of a window. Qt's own event queue orders the
// hand-off, but its lock lives in a library the race detector cannot see into; this one also
// passes a lock the detector sees, so what the worker wrote before posting, the function's
// captures included, is ordered before the function runs, in every build.
#pragma once

#include <functional>

class QObject;

// Queues fn to run on context's thread; returns at once.
void PostToThreadOf(QObject* context, std::function<void()> fn);
// Runs fn on context's thread and returns when it has run (at once when already there).
void RunOnThreadOf(QObject* context, const std::function<void()>& fn);
