// Hands an address to the desktop's default handler (browser, mail program).
#pragma once

#include <string>

namespace desktop {

class Shell {
public:
    virtual ~Shell() = default;
    // Starts the handler and returns at once; failures are not reported.
    virtual void Open(const std::string& address) = 0;
};

}  // namespace desktop
