/*
 * Answers a program's questions without a person. Message records each box and picks a fixed
 * button, while RunDialog counts the dialog by object name, schedules Drive and then blocks in the
 * dialog's own loop. Drive therefore runs inside exec, where Click, ClickDefault, Pause and
 * WaitUntil are at hand to work the dialog and let its events run.
 */
#include "winkit/ui/UnattendedOperator.h"

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>

UnattendedOperator::UnattendedOperator(QString pictureFolder) : folder(std::move(pictureFolder)) {}

Button UnattendedOperator::Message(const MessageRequest& request) {
    const QString under = request.detail.isEmpty() ? QString() : QStringLiteral("\n") + request.detail;
    messages.push_back((request.caption + ": " + request.text + under).toStdString());
    switch (ButtonsOfStyle(request.style)) {
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return Button::Yes;
    case MessageButtons::AbortRetryIgnore: return Button::Abort;
    case MessageButtons::RetryCancel: return Button::Cancel;
    case MessageButtons::OkCancel:
    case MessageButtons::Ok: return Button::Ok;
    }
    return Button::Ok;
}

int UnattendedOperator::RunDialog(QDialog& dialog) {
    const QString name = dialog.objectName();
    // A name not seen before starts at 0 in the map, so its first dialog gets 1.
    const int seen = ++shown[name];
    // Driven once the dialog's own loop runs, so that it has been shown and laid out.
    QTimer::singleShot(50, &dialog, [this, &dialog, name, seen] { Drive(dialog, name, seen); });
    return dialog.exec();
}

int UnattendedOperator::Shown(const QString& name) const {
    const auto it = shown.find(name);
    return it == shown.end() ? 0 : it->second;
}

void UnattendedOperator::Shot(QWidget& window, const QString& fileName) {
    if (window.grab().save(folder + "/" + fileName)) pictures.push_back(fileName.toStdString());
}

void UnattendedOperator::Click(QDialog& dialog, const char* buttonName) {
    if (auto* b = dialog.findChild<QPushButton*>(QString::fromUtf8(buttonName))) b->click();
}

void UnattendedOperator::ClickDefault(QDialog& dialog) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isDefault()) return b->click();
    // With no default button the dialog is accepted directly.
    dialog.accept();
}

void UnattendedOperator::Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool UnattendedOperator::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of 0, and it gets a last test after the final pause.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Pause(20);
    }
    return true;
}
