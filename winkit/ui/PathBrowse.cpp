/*
 * Builds one file request from the caller's settings and the field's present text, puts it to the
 * operator, and writes an accepted path back; a cancelled request leaves the field untouched.
 */
#include "winkit/ui/PathBrowse.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

std::optional<QString> BrowseForPath(QLineEdit& field, const PathBrowse& how) {
    FileRequest request = how.request;
    if (!request.owner) request.owner = field.window();
    const QString text = field.text();
    const QFileInfo current(text);
    switch (how.start) {
    case PathBrowse::Start::CurrentDirectory: request.directory = QDir::currentPath(); break;
    case PathBrowse::Start::FieldsFolder:
        // A relative path resolves against the current directory: "a.txt" while in /data gives
        // /data.
        request.directory = text.isEmpty() ? QString() : current.absolutePath();
        break;
    case PathBrowse::Start::RequestsDirectory: break;
    }
    if (how.propose == PathBrowse::Propose::FieldText) request.fileName = text;
    if (how.propose == PathBrowse::Propose::FieldsFileName) request.fileName = current.fileName();
    const std::optional<QString> chosen = how.save ? Operator().SaveFile(request) : Operator().OpenFile(request);
    if (!chosen) return chosen;
    field.setText(*chosen);
    if (how.selectChosen) {
        field.selectAll();
        field.setFocus();
    }
    return chosen;
}

void ConnectBrowse(QPushButton& button, QLineEdit& field, PathBrowse how) {
    // The field is the connection's context, so its destruction disconnects the lambda before the
    // captured reference can dangle; the settings are held by copy.
    QObject::connect(&button, &QPushButton::clicked, &field, [&field, how] { BrowseForPath(field, how); });
}
