#pragma once
// The operator of a demo run without a desktop: it answers every question the way a technician
// trying the program would, drives each dialog the program shows through a script of its own,
// and takes pictures into a folder. A program derives from it and says, per dialog, what to do.

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "winkit/ui/OperatorInteraction.h"

class QWidget;

class UnattendedOperator : public OperatorInteraction {
public:
    explicit UnattendedOperator(QString pictureFolder);

    // Message boxes: recorded as "caption: text"; the answer carries on where it can (Yes, OK),
    // gives up a failing step (Abort, Cancel) and never asks for a retry.
    Button Message(const MessageRequest& request) override;
    std::optional<QString> Prompt(const PromptRequest&) override { return std::nullopt; }
    std::optional<QString> OpenFile(const FileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(const FileRequest&) override { return std::nullopt; }
    bool Print(QPrinter&, const PrintRequest&) override { return false; }
    // Runs the dialog modally; once it is up, Drive is called for it.
    int RunDialog(QDialog& dialog) override;

    // A picture of the window into the folder; a saved one is listed in Pictures().
    void Shot(QWidget& window, const QString& fileName);
    const std::vector<std::string>& Pictures() const { return pictures; }
    const std::vector<std::string>& Messages() const { return messages; }
    // How many times a dialog of this object name has been shown.
    int Shown(const QString& name) const;

    static void Click(QDialog& dialog, const char* buttonName);
    static void ClickDefault(QDialog& dialog);
    // Lets the program run (its events and timers) for a while, without spinning.
    static void Pause(int ms);
    // Lets the program run until the condition holds or the time is up; true when it held.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

protected:
    // What to do with a dialog that has just come up (seen: 1 for the first of its name). The
    // dialog must end by the time Drive returns or later, from a timer or a click made here.
    virtual void Drive(QDialog& dialog, const QString& name, int seen) = 0;

private:
    QString folder;
    std::vector<std::string> pictures;
    std::vector<std::string> messages;
    std::map<QString, int> shown;
};
