// How every piece of the renderer says that a step failed: it returns a
// Fault, empty when the step went well, else one line for the user saying
// what failed and why (no program name, no newline). Callers pass it on or
// report it; being [[nodiscard]], none is dropped by accident.
//
// One of the program's two error conventions (docs/design.md, "How failure
// is reported"): a step that gives back nothing but success returns a Fault;
// one that makes something (a window, a file's new text) returns it, null
// or false when it could not, with the same one line in `std::string& error`.
// The command-line readers below the renderer (cli/command_line.h) return
// that line as a plain string, empty when the value is fine, and the
// renderer's readers hand them their Fault's message.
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
