#pragma once
// Scoped wait indicators. WaitCursor shows the hourglass while it lives; WaitDialog also shows the
// modeless "WAIT" window with a text over its parent. Both put back the cursor that was showing.

#include <QString>

#include <memory>

class QDialog;
class QWidget;

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class WaitDialog {
public:
    WaitDialog(QWidget* parent, const QString& text);
    ~WaitDialog();
    WaitDialog(const WaitDialog&) = delete;
    WaitDialog& operator=(const WaitDialog&) = delete;

    QDialog* dialog() const { return dialog_.get(); }

private:
    WaitCursor cursor_;
    std::unique_ptr<QDialog> dialog_;
};
