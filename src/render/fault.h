// How every piece of the renderer says that a step failed: it returns a
// Fault, empty when the step went well, else one line for the user saying
// what failed and why (no program name, no newline). Callers pass it on or
// report it; being [[nodiscard]], none is dropped by accident.
#pragma once

#include <string>
#include <utility>

namespace digitloom {

struct [[nodiscard]] Fault {
    std::string message; // empty: no fault

    Fault() = default;
    explicit Fault(std::string why) : message(std::move(why)) {}
    explicit operator bool() const { return !message.empty(); }
};

} // namespace digitloom
