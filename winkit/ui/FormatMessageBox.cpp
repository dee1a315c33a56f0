/*
 * Completes a plain message kind with its icon bits before the box is shown; kind 3, for one,
 * passes through unchanged.
 */
#include "winkit/ui/FormatMessageBox.h"

unsigned MessageBoxStyle(unsigned kind, bool fromStringTable) {
    using namespace MessageKind;
    switch (kind) {
    case Ok: return Ok | IconInformation;
    case OkCancel: return OkCancel | IconWarning;
    case AbortRetryIgnore: return fromStringTable ? AbortRetryIgnore : AbortRetryIgnore | IconQuestion;
    case YesNo:
    case IconQuestion: return YesNo | IconQuestion;
    default: return kind;
    }
}
