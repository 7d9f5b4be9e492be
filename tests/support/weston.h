// A private Weston (Debian's Wayland compositor) for the tests: headless,
// with no keyboard or mouse, or in a window on a private X server, whose
// keyboard it then takes as its seat's. Its socket lives in a runtime folder
// of its own, its background is one flat colour with no panel, and its
// screen can be read back (weston-screenshooter, which needs --debug).
#pragma once

#include "support/process.h"
#include "support/scratch.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct WestonSetup {
    int width = 1024, height = 768; // the output, in its pixels
    int scale = 1;                  // the output's whole scale
    std::string xDisplay = {};      // on this X server (":N"), else headless
};

// The colour of the desktop behind the windows, 0xRRGGBB: one the program
// never shows.
inline constexpr std::uint32_t kWestonBackground = 0xFF00FF;

// A picture read back, 0xRRGGBB per pixel, row by row.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// Where a window lies on a screenshot: the bounds of what is not the
// background, the pointer aside; nothing when there is only background.
struct Bounds {
    int x, y, width, height;
};
std::optional<Bounds> windowBounds(const Screenshot& shot);

// The pixels of bounds cut out of shot.
std::vector<std::uint32_t> cut(const Screenshot& shot, const Bounds& bounds);

// What a client of the compositor listening on `socket` in the runtime
// folder `runtime` runs with: that compositor alone (no X server), and no
// session bus.
std::vector<EnvironmentChange> waylandClientEnvironment(const std::string& socket,
                                                        const std::filesystem::path& runtime);

class Weston {
  public:
    // Throws std::runtime_error when it does not come up within a few seconds.
    explicit Weston(const WestonSetup& setup = {});
    ~Weston(); // ends it (SIGTERM) and waits for it
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // A client of this compositor only: WAYLAND_DISPLAY and XDG_RUNTIME_DIR
    // set, DISPLAY removed.
    std::vector<EnvironmentChange> clientEnvironment() const;
    // The whole screen, or nothing when it cannot be read.
    std::optional<Screenshot> screenshot();
    // Ends it abruptly, as a crash would.
    void kill();
    bool running() { return weston_ && weston_->running(); }

  private:
    ScratchDir runtime_{"digitloom-weston"};
    std::string socket_ = "digitloom-wayland";
    std::optional<Process> weston_;
};

} // namespace testkit
