// The service program's own error classes. They carry data only; the texts an operator sees
// come from the program's string table.
#pragma once

#include <cstdio>
#include <string>

#include "winkit/core/RegistryKey.h"

namespace Utilities {

class Error {
public:
    virtual ~Error() = default;
};

class FileError : public Error {};

// The path is kept whole, so a message can name a path that is too long to use.
class FileOpenError : public FileError {
public:
    explicit FileOpenError(std::string path) : path(std::move(path)) {}
    std::string path;
};
class FileReadError : public FileError {};
class FileCreateError : public FileError {
public:
    explicit FileCreateError(std::string path) : path(std::move(path)) {}
    std::string path;
};
class FileWriteError : public FileError {};
class UnsupportedRecordType : public FileError {
public:
    explicit UnsupportedRecordType(std::string path) : path(std::move(path)) {}
    std::string path;
};

class CalibrationError : public Error {};

// A read head that was sent its firmware did not answer its status command afterwards: the
// link's own error text is kept for the caption (it names the head's device), its detail (the
// command unanswered) for the line under the message.
class HeadNotConfirmed : public Error {
public:
    HeadNotConfirmed(int controller, const char* linkError, const char* linkDetail = "") : controller(controller) {
        // Cut to this message's room (the link's text may be longer).
        std::snprintf(message, sizeof message, "%.*s", static_cast<int>(sizeof message - 1), linkError);
        std::snprintf(detail, sizeof detail, "%.*s", static_cast<int>(sizeof detail - 1), linkDetail);
    }
    int controller;
    char message[1024];
    char detail[256];
};

// An invalid setting: handled wherever a missing setting is.
class ConfigError : public RegistryKey::Error {};

}  // namespace Utilities
