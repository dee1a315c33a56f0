// A program a test starts, as a process or through its run function, keeps to a folder of the
// test's own: its one-instance lock and socket (the runtime folder) and its settings store. Tests
// run at once never meet each other's instance then, nor the user's running program. (ctest
// points both at places that never exist, so a program started without one takes no lock.)
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

class ProgramSandbox {
public:
    // `folder`: the test's own private folder (a scratch folder, made 0700).
    explicit ProgramSandbox(std::string folder) : folder(std::move(folder)) {}
    ~ProgramSandbox() {
        if (!entered) return;
        for (const Saved& s : saved)
            if (s.before)
                ::setenv(s.name, s.before->c_str(), 1);
            else
                ::unsetenv(s.name);
    }
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    static constexpr const char* RuntimeVariable = "XDG_RUNTIME_DIR";
    static constexpr const char* StoreVariable = "CORVAN_SETTINGS_STORE";

    std::string StoreFile() const { return folder + "/settings.reg"; }

    // Points this process's variables at the folder, for a program run in the process; they are
    // as they were once the sandbox goes.
    void Enter() {
        if (!entered) {
            for (Saved& s : saved)
                if (const char* v = std::getenv(s.name)) s.before = v;
            entered = true;
        }
        ::setenv(RuntimeVariable, folder.c_str(), 1);
        ::setenv(StoreVariable, StoreFile().c_str(), 1);
    }

    // The environment for a child process: `base` with the variables pointed at the folder.
    QProcessEnvironment Environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert(RuntimeVariable, QString::fromStdString(folder));
        base.insert(StoreVariable, QString::fromStdString(StoreFile()));
        return base;
    }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> before;
    };
    std::string folder;
    bool entered = false;
    Saved saved[2] = {{RuntimeVariable, std::nullopt}, {StoreVariable, std::nullopt}};
};
