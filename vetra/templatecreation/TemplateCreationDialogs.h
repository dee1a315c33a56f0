// The dialogs of template creation as thin Qt views over TemplateCreationRun.
#pragma once

#include <QDialog>

#include <memory>

#include "vetra/templatecreation/TemplateCreationRun.h"

class NumberField;
class QLineEdit;
class ScanningProgress;

inline const char* const CreateTemplateCaption = "Create Template";

// "Create Template Setup": the template path, the number of sheets (1..16), "&Scan" and
// "Cancel"; an existing file is only replaced after the operator agreed.
class TemplateCreationSetupDialog : public QDialog {
    Q_OBJECT
public:
    TemplateCreationSetupDialog(QWidget* owner, const TemplateCreationSettings& settings);
    const TemplateCreationSettings& Settings() const { return settings; }

private:
    void Browse();
    void Scan();

    TemplateCreationSettings settings;
    QLineEdit* path;
    NumberField* sheets;
};

class QtTemplateCreationOperator : public TemplateCreationOperator {
public:
    explicit QtTemplateCreationOperator(QWidget* owner);
    ~QtTemplateCreationOperator() override;
    bool Setup(TemplateCreationSettings& settings) override;
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void BeginProgress(uint32_t total) override;
    void ShowProgress(uint32_t index) override;
    bool StopRequested() override;
    void EndProgress() override;

private:
    QWidget* owner;
    std::unique_ptr<ScanningProgress> progress;
};
