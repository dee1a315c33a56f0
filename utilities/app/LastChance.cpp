/*
 * Reports a failure nobody caught, then ends the process. The title sits behind a mutex, so one
 * thread may set it while another is failing; the report takes a copy, then picks a box or stderr
 * by the calling thread.
 */
#include "utilities/app/LastChance.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/StringTable.h"
#include "utilities/core/UtilitySettings.h"
#include "utilities/core/UtilityStrings.h"

namespace {
std::mutex titleMutex;
std::string& Title() {
    static std::string title = InitialProgramTitle;
    return title;
}
}  // namespace

void SetLastChanceTitle(const std::string& title) {
    std::lock_guard lock(titleMutex);
    Title() = title;
}

void LastChance() {
    std::string title;
    {
        // The lock covers only the copy, so the mutex is not held while a box waits for a click.
        std::lock_guard lock(titleMutex);
        title = Title();
    }
    std::string text = StringTable::Load(Msg::UnexpectedError);
    if (text.empty()) text = "An unexpected error has occurred.";
    auto* app = QCoreApplication::instance();
    // The cast fails for a plain QCoreApplication, which cannot show widgets.
    if (app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread()) {
        ShowMessage(nullptr, MessageKind::Ok | MessageKind::IconError, QString::fromStdString(title),
                    QString::fromStdString(text));
    } else {
        // No window may be touched from another thread.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    // _Exit runs no destructors or atexit handlers, which could fail in turn.
    std::_Exit(1);
}

void InstallLastChanceHandler() {
    static std::once_flag once;
    std::call_once(once, [] { std::set_terminate([] { LastChance(); }); });
}
