// The screen saver's command line on Windows, as Windows writes it:
//
//     digitloom.scr /s          run: full screen on every monitor
//     digitloom.scr /p 1234     the preview inside window 1234 (decimal HWND)
//     digitloom.scr /c:1234     the settings, owned by window 1234
//     digitloom.scr             the settings too (Explorer's "Configure")
//
// The display settings' dialog writes "/p HWND" for the preview and
// "/c:HWND" for its Settings button, Explorer's menu writes "/s" (Test) or
// nothing (Configure), and other programs that start savers write "-s" or
// "/S". So the letter is read in any case after '/' or '-', and the window
// follows either after ':' or as the next argument. Anything else is a
// mistake, said in one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace digitloom {

enum class SaverMode { screen, preview, settings, error };

struct SaverCommand {
    SaverMode mode = SaverMode::error;
    std::uintptr_t window = 0; // the preview's parent, or the settings' owner (0 for none)
    std::string error;         // one line, when mode is error
};

// Reads args, the arguments after the program's name.
SaverCommand readSaverArguments(const std::vector<std::string>& args);

} // namespace digitloom
