// The window that shows the program's page, and the keyboard behind it.
//
// Threads: the thread that opens the window (the process's main thread) owns
// every windowing-system call. It runs serveDisplay(), which reads window
// events into the key queue and, about every 10 ms, shows the page rows that
// changed since the last refresh. The pattern program runs on a thread of its
// own and reaches the page only through lockPage(), so its drawing and the
// refresh passes exclude each other.
//
// Without a display the program runs on with no picture: the page is still
// kept in memory, nobody shows it, and keys come from the terminal instead.
#pragma once

#include "display/framebuffer.h"
#include "display/keys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace digitloom {

struct DisplayPlatform; // window, surface and terminal state; main thread only

struct Display {
    Display();
    ~Display(); // closes the window, restores the screen saver and the terminal
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::mutex pageMutex;
    Framebuffer page; // guarded by pageMutex
    // Set while a refresh pass waits for the page. The program, which would
    // otherwise take the page back at once after each frame, lets it go first.
    std::atomic<bool> passWaiting{false};
    KeyQueue keys;
    std::unique_ptr<DisplayPlatform> platform;
};

enum WindowFlags : std::uint32_t {
    kWindowNoFrame = 1,        // borderless, fixed size, centred on the primary screen
    kWindowRaisedPriority = 2, // refresh work at raised priority, where the system allows
};

// Opens the 800 x 600 window of 8-bit indices (one shown page) titled with the
// executable's file name. When no display can be had, falls back to the
// terminal. From here on SIGINT, SIGTERM and SIGHUP count as a request to
// close the window; threads started afterwards leave them to this one.
void openWindow(Display& display, std::uint32_t flags);

bool windowIsOpen(const Display& display);

// Runs on the thread that opened the window until the first key has been
// queued: every key ends the program, at its next poll.
void serveDisplay(Display& display);

// The page, held for as long as this lives.
struct PageLock {
    std::unique_lock<std::mutex> hold;
    Framebuffer& page;
};

inline PageLock lockPage(Display& display) {
    display.passWaiting.wait(true);
    return {std::unique_lock(display.pageMutex), display.page};
}

// The next waiting key, or an empty text. Never waits.
inline KeyText pollKey(Display& display) {
    return popKey(display.keys);
}

} // namespace digitloom
