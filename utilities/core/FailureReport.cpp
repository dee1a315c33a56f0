#include "utilities/core/FailureReport.h"

#include <tuple>

#include "markhub/OMRFactory.h"
#include "drivers/interface/OMRScanner.h"
#include "winkit/ui/OperatorInteraction.h"
#include "utilities/core/ControllerFailure.h"
#include "utilities/core/UtilityStrings.h"

// A null error text counts as empty, which leaves the title followed by " - ".
std::string ComposedCaption(const std::string& title, const char* errorText) {
    return FormatText(1024, "%s - %s", title, errorText ? errorText : "");
}

FailureRow FailureOnDevice(unsigned id, CaptionKind caption) {
    const FailureRow device = FailureOn<OMRScanner::DeviceError>(id, caption);
    const FailureRow unanswered = FailureOn<OMRScanner::ProtocolACKTimeoutError>(id, caption);
    return [device, unanswered](const std::exception_ptr& error,
                                const std::string& title) -> std::optional<FailureMessage> {
        if (auto m = device(error, title)) return m;
        return unanswered(error, title);
    };
}

FailureRow AnyFailure() {
    return [](const std::exception_ptr&, const std::string& title) -> std::optional<FailureMessage> {
        return FailureMessage{Msg::UnexpectedError, StringTable::Load(Msg::UnexpectedError), title, {}};
    };
}

const FailureTable& StandardFailureTable() {
    static const FailureTable table = {
        FailureOn<OMRFactory::Error>(Msg::ModuleMissing),
        FailureOn<OMRScanner::DeviceOpenError>(
            Msg::DeviceOpen, CaptionKind::Title,
            [](const OMRScanner::DeviceOpenError& e) { return std::tuple(e.device); }),
        FailureOn<OMRScanner::DeviceSetupError>(Msg::DeviceSetup),
        FailureOnDevice(Msg::DeviceCommunication),
        FailureOn<OMRScanner::UnexpectedError>(Msg::ScannerUnexpected),
        AnyFailure(),
    };
    return table;
}

FailureMessage MapFailure(const FailureTable& table, const std::exception_ptr& error, const std::string& title) {
    FailureMessage found = *AnyFailure()(error, title);
    for (const FailureRow& row : table) {
        if (auto m = row(error, title)) {
            found = *m;
            break;
        }
    }
    found.detail = ControllerFailureLine(error);
    return found;
}

void ReportFailure(QWidget* owner, const FailureTable& table, const std::exception_ptr& error,
                   const std::string& title) {
    const FailureMessage m = MapFailure(table, error, title);
    ShowMessage(owner, MessageKind::Ok | MessageKind::IconError, QString::fromStdString(m.caption),
                QString::fromStdString(m.text), QString::fromStdString(m.detail));
}

void ShowFailure(QWidget* owner, const std::string& caption, unsigned id, const std::string& detail) {
    ShowMessage(owner, MessageKind::Ok | MessageKind::IconError, QString::fromStdString(caption),
                QString::fromStdString(FormatText(kFormatBufferSize, StringTable::Load(id))),
                QString::fromStdString(detail));
}
