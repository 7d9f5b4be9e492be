/*
 * Turns the argument list into one SaverCommand: first the shape of the first argument is checked,
 * then its letter picks the mode, then leftovers are refused. Mistakes come back as a command in
 * error mode, so a caller must look at mode before window.
 */
#include "scr/arguments.h"

#include <cctype>
#include <charconv>

namespace digitloom {
namespace {

SaverCommand mistake(std::string error) {
    return SaverCommand{SaverMode::error, 0, std::move(error)};
}

// A window handle in decimal, as Windows writes it; never 0.
bool readWindow(const std::string& text, std::uintptr_t& window) {
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, window);
    // Overflow and empty text set fault; "12x" parses as 12 but stops short of end.
    return fault == std::errc{} && stop == end && window != 0;
}

} // namespace

SaverCommand readSaverArguments(const std::vector<std::string>& args) {
    if (args.empty())
        return SaverCommand{SaverMode::settings, 0, {}};
    const std::string& first = args[0];
    // "/c:12" passes, while "/config" fails on its third character.
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
        (first.size() > 2 && first[2] != ':'))
        return mistake("unknown argument '" + first + "' (use /s, /p HWND or /c)");
    const char letter = char(std::tolower(static_cast<unsigned char>(first[1])));
    // The window: joined after ':', or the next argument.
    const bool joined = first.size() > 2;
    // How many arguments the window form uses up: 1 for "/p:12", 2 for "/p 12".
    const std::size_t taken = joined ? 1 : 2;
    const bool given = joined || args.size() > 1;
    const std::string window = joined ? first.substr(3) : given ? args[1] : std::string();
    SaverCommand command;
    switch (letter) {
    case 's':
        if (joined || args.size() > 1)
            return mistake("/s takes nothing after it");
        return SaverCommand{SaverMode::screen, 0, {}};
    case 'p':
        command.mode = SaverMode::preview;
        if (!given || !readWindow(window, command.window))
            return mistake("/p needs the preview's window, a decimal number");
        break;
    case 'c':
        command.mode = SaverMode::settings;
        // A bare "/c" keeps window 0, but "/c:" counts as given and its empty number is refused.
        if (given && !readWindow(window, command.window))
            return mistake("/c takes its owner window as a decimal number");
        break;
    default:
        return mistake("unknown argument '" + first + "' (use /s, /p HWND or /c)");
    }
    if (args.size() > taken)
        return mistake("unexpected argument '" + args[taken] + "'");
    return command;
}

} // namespace digitloom
