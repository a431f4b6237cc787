// Failures are exceptions carrying a plain message text; the application's
// default handler shows the message and the program goes on.
#pragma once

#include <stdexcept>
#include <string>

namespace desktop {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Text that is not an integer ("'%s' is not a valid integer value").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a string list ("List index out of bounds (%d)").
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A bitmap that cannot be read.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A wave image that cannot be played.
class EInvalidSound : public Exception {
public:
    using Exception::Exception;
};

}  // namespace desktop
