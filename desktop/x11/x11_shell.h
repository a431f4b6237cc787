// Opens addresses with xdg-open (or the program named by QUORVEL_OPEN_COMMAND),
// started with an argument vector, never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "desktop/shell.h"

namespace desktop::x11 {

class X11Shell : public Shell {
public:
    X11Shell() = default;
    ~X11Shell() override;
    X11Shell(const X11Shell&) = delete;
    X11Shell& operator=(const X11Shell&) = delete;

    void Open(const std::string& address) override;

    // Children started and not yet reaped.
    std::size_t PendingChildren() const { return children_.size(); }

private:
    static void OnReapTimeout(void* self);
    void ReapFinished();

    std::vector<pid_t> children_;
};

}  // namespace desktop::x11
