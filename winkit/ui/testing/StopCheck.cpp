/*
 * Stops a running window by Escape or by its button and records whether the run ended as required.
 * RunStopCheck creates a StopProbe for each case and way, passes it to the case's open function
 * and then waits for it. Watch takes the starting work count and starts a 5 ms timer; Tick carries
 * the state from Starting through Ending and Settling to Done. The clock restarts on entering
 * Ending and Settling, so each phase has its own time bound. Timer and waiting both depend on a
 * turning event loop, and the work callback must stay callable until the probe is done.
 */
#include "winkit/ui/testing/StopCheck.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <ostream>

const char* ToString(StopWay way) { return way == StopWay::Escape ? "Escape" : "stop button"; }

QString StopFailure::Describe() const {
    return QStringLiteral("%1 (%2): %3").arg(window, QString::fromUtf8(ToString(way)), what);
}

// The lambda holds this, which stays valid because the probe owns the timer and cannot be copied
// or moved; destroying the timer also ends the connection.
StopProbe::StopProbe(QString window, StopWay way, StopEnd end)
    : name(std::move(window)), way(way), end(end), timer(std::make_unique<QTimer>()) {
    timer->setInterval(5);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { Tick(); });
}

StopProbe::~StopProbe() = default;

void StopProbe::Fail(const QString& what) { failures.push_back(what); }

// Only the first call counts. The work count may already be above zero here, so progress is
// measured from first.
void StopProbe::Watch(const RunningWindow& running) {
    if (watched) return;
    watched = true;
    w = running;
    window = running.window;
    first = w.work();
    state = State::Starting;
    clock.start();
    timer->start();
}

void StopProbe::Press() {
    if (way == StopWay::Escape) {
        // Where a key from the window system goes: the focused window, its focused widget.
        QWindow* target = QGuiApplication::focusWindow();
        // With no focused window the key goes to the watched window's top level. If that has no
        // native handle either, no key is sent and the Ending bound reports the run.
        if (!target && window) target = window->window()->windowHandle();
        const QWidget* focus = QApplication::focusWidget();
        // Noted before the key is sent, since the key may close the window and move the focus.
        escapeTarget = focus ? QStringLiteral("%1 \"%2\"")
                                   .arg(QString::fromUtf8(focus->metaObject()->className()), focus->objectName())
                             : QStringLiteral("no widget");
        if (target) QTest::keyClick(target, Qt::Key_Escape);
        return;
    }
    auto* button = window ? window->findChild<QPushButton*>(w.stopButton) : nullptr;
    if (!button) return Fail(QStringLiteral("no button \"%1\"").arg(w.stopButton));
    // click() does nothing on a disabled button, which would surface only as a timeout, yet it
    // does work on a hidden one that no operator could press.
    if (!button->isEnabled() || !button->isVisible())
        return Fail(QStringLiteral("\"%1\" is greyed or hidden while the run goes on").arg(button->text()));
    button->click();
}

void StopProbe::Tick() {
    const bool shown = window && window->isVisible();
    switch (state) {
    case State::Starting:
        // Two further units show that the run goes on: with first at 3, the stop comes at 5 or
        // later.
        if (w.work() >= first + 2) {
            state = State::Ending;
            clock.restart();
            // Read before Press, so that work done while the key or click is being handled counts
            // as work after the stop.
            pressed = w.work();
            Press();
            if (!failures.empty()) state = State::Done;
        } else if (clock.elapsed() > StartBoundMs) {
            Fail(QStringLiteral("the run did not start (work %1 after %2 ms)").arg(w.work() - first).arg(StartBoundMs));
            state = State::Done;
        }
        break;
    case State::Ending: {
        // For Idle a vanished window also counts as ended, so it is reported at once instead of
        // after the time bound. running is called only for Idle, and only while the window is
        // shown.
        const bool ended = end == StopEnd::Closes ? !shown : (!shown || !w.running());
        if (ended) {
            if (end == StopEnd::Idle && !shown) Fail(QStringLiteral("the window closed; it must stay, idle"));
            atEnd = w.work();
            // With pressed at 5 and inHand 1, an end at 6 passes and an end at 7 fails with "2
            // more done".
            if (atEnd > pressed + w.inHand)
                Fail(QStringLiteral("%1 more done after the stop before the run ended (%2 in hand allowed)")
                         .arg(atEnd - pressed)
                         .arg(w.inHand));
            state = State::Settling;
            clock.restart();
        } else if (clock.elapsed() > (w.endBoundMs > 0 ? w.endBoundMs : EndBoundMs)) {
            Fail(QString::fromUtf8(end == StopEnd::Closes ? "the window was still open after %1 ms (Escape went to %2)"
                                                          : "the run still went on after %1 ms (Escape went to %2)")
                     .arg(w.endBoundMs > 0 ? w.endBoundMs : EndBoundMs)
                     .arg(way == StopWay::Escape ? escapeTarget : QStringLiteral("-")));
            state = State::Done;
        }
        break;
    }
    case State::Settling:
        if (clock.elapsed() >= SettleMs) {
            // The comparison is with atEnd, not pressed, so inHand allows nothing once the run has
            // ended.
            if (w.work() > atEnd)
                Fail(QStringLiteral("%1 more done after the run had ended (Escape went to %2)")
                         .arg(w.work() - atEnd)
                         .arg(way == StopWay::Escape ? escapeTarget : QStringLiteral("-")));
            state = State::Done;
        }
        break;
    case State::Idle:
    case State::Done: break;
    }
    if (state == State::Done) timer->stop();
}

void StopProbe::WaitDone() {
    if (!watched) return;
    // Covers the longest path through Tick plus 2000 ms of slack: 15000 + 3000 + 300 + 2000 =
    // 20300 ms when endBoundMs is 0.
    const int bound = StartBoundMs + std::max(EndBoundMs, w.endBoundMs) + SettleMs + 2000;
    if (!QTest::qWaitFor([this] { return Done(); }, bound)) {
        Fail(QStringLiteral("the check did not finish"));
        // Stopping the timer keeps Tick from calling the work and running callbacks after this
        // returns.
        timer->stop();
        state = State::Done;
    }
}

StopReport RunStopCheck(const std::vector<StopCase>& cases, std::ostream& out) {
    StopReport report;
    for (const StopCase& c : cases) {
        for (const StopWay way : {StopWay::Escape, StopWay::Button}) {
            StopProbe probe(c.name, way, way == StopWay::Escape ? c.onEscape : c.onButton);
            c.open(way, probe);
            // Returns at once when open has already waited for the probe, or never called Watch.
            probe.WaitDone();
            ++report.runs;
            // An unwatched probe has no failures of its own, so without this entry the pair would
            // be missing from the report.
            if (!probe.Watched()) report.failures.push_back({c.name, way, QStringLiteral("the run was never watched")});
            for (const QString& f : probe.Failures()) report.failures.push_back({c.name, way, f});
            out << "  " << c.name.toStdString() << " (" << ToString(way)
                << "): " << (probe.Failures().empty() && probe.Watched() ? "ends" : "FAILS") << "\n";
        }
    }
    out << report.runs << " runs stopped\n";
    return report;
}
