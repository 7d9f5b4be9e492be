// The display on Windows (display.h): the Win32 window in its three roles
// (display/win32_window.h). Without a window the program ends at once, as
// there is no terminal to take its place.
#include "display/display.h"

#include "display/end_signals.h"

#include <windows.h>

#include <filesystem>

namespace digitloom {
namespace {

// The executable's file name without its extension ("digitloom").
std::string executableTitle() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return "digitloom";
    return std::filesystem::path(path).stem().string();
}

bool open(PageDisplay& display, Win32Role role, std::uint32_t flags, std::string title,
          std::uintptr_t parent, std::string& error) {
    installEndSignalHandlers();
    display.window = openWin32Window(role, flags, title.empty() ? executableTitle() : title, parent,
                                     display.keys, error);
    return display.window != nullptr;
}

} // namespace

bool openWindow(PageDisplay& display, std::uint32_t flags, std::string title) {
    std::string error;
    return open(display, Win32Role::window, flags, std::move(title), 0, error);
}

bool openSaverScreen(PageDisplay& display, std::string& error) {
    return open(display, Win32Role::saverScreen, kWindowRaisedPriority, {}, 0, error);
}

bool showInPreview(PageDisplay& display, std::uintptr_t parent, std::string& error) {
    return open(display, Win32Role::preview, 0, {}, parent, error);
}

void serveDisplay(PageDisplay& display) {
    if (display.window)
        serveWin32Window(*display.window, display.page, display.keys);
    else
        pushKey(display.keys, closeKey());
}

} // namespace digitloom
