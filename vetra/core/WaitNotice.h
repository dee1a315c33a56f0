// A modeless "please wait" notice with the busy cursor, for as long as the object lives.
#pragma once

#include <memory>

class QWidget;

class WaitNotice {
public:
    WaitNotice(QWidget* owner, const char* text);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    struct Shown;
    std::unique_ptr<Shown> shown;
};
