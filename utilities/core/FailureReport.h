// How an operation turns a failure into its one message box: a table of rows, tried in order,
// the first whose error class matches applies (so a base class row catches what the rows above
// it did not). Every operation's table is read this way; the standard one is below.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "winkit/ui/StringTable.h"
#include "winkit/ui/TextFormat.h"

class QWidget;

struct FailureMessage {
    unsigned id = 0;   // string table id
    std::string text;  // formatted
    std::string caption;
    std::string detail;  // the line under the text naming the failing controller (ControllerFailureLine)
};

// A row: the message for the error, or nothing when the error is not of its class.
using FailureRow = std::function<std::optional<FailureMessage>(const std::exception_ptr&, const std::string& title)>;
using FailureTable = std::vector<FailureRow>;

// "%s - %s" of the operation title and the error's own text, cut to 1023 characters.
std::string ComposedCaption(const std::string& title, const char* errorText);

// A row for error class E: message `id` formatted with what args(e) gives, captioned with the
// operation title or with the title and the error's message text (driver errors only).
enum class CaptionKind { Title, Composed };

template <typename E, typename Args>
FailureRow FailureOn(unsigned id, CaptionKind caption, Args args) {
    return [id, caption, args](const std::exception_ptr& error,
                               const std::string& title) -> std::optional<FailureMessage> {
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            FailureMessage m;
            m.id = id;
            m.text = std::apply(
                [&](const auto&... a) { return FormatText(kFormatBufferSize, StringTable::Load(id), a...); }, args(e));
            if constexpr (requires { e.message; }) {
                m.caption = caption == CaptionKind::Composed ? ComposedCaption(title, e.message) : title;
            } else {
                m.caption = title;
            }
            return m;
        } catch (...) {
            return std::nullopt;
        }
    };
}

template <typename E>
FailureRow FailureOn(unsigned id, CaptionKind caption = CaptionKind::Title) {
    return FailureOn<E>(id, caption, [](const E&) { return std::tuple<>(); });
}

// The device row: every OMRScanner::DeviceError, and a controller that does not answer in the
// N-ZEB board's way (its acknowledgement time-out is a protocol error, but the same silence as
// the earlier board's end-of-operation time-out).
FailureRow FailureOnDevice(unsigned id, CaptionKind caption = CaptionKind::Title);

// Message 1 with the title: what every table ends in.
FailureRow AnyFailure();

// The standard report of operations that open a connection and have no table of their own:
// factory 2, device open 3 (device text), device setup 4, device 5, unexpected 6, else 1.
const FailureTable& StandardFailureTable();

// The row that applies (message 1 when none does), with the line that names the controller
// the error met, when it names one.
FailureMessage MapFailure(const FailureTable& table, const std::exception_ptr& error, const std::string& title);

// Shows the mapped message with the error icon through the operator-interaction service.
void ReportFailure(QWidget* owner, const FailureTable& table, const std::exception_ptr& error,
                   const std::string& title);

// A failure's message box: message `id` (its text formatted without arguments), the error icon,
// the caption, and the controller line under the text when there is one.
void ShowFailure(QWidget* owner, const std::string& caption, unsigned id, const std::string& detail);
