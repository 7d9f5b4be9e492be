/*
 * Runs a compositor in a runtime folder of its own and turns its screen into pixels the tests can
 * measure. The constructor writes the configuration, launches the program and polls screenshot()
 * until the background shows, so a finished object is ready for clients. A screenshot is taken by
 * a separate client, which leaves a PNG in a scratch folder to be decoded into 0xRRGGBB words.
 * windowBounds() and cut() work on those words alone, telling windows from desktop by
 * kWestonBackground.
 */
#include "support/weston.h"

#include "support/wait.h"

#include <png.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>

namespace testkit {
namespace {

using namespace std::chrono_literals;

// A flat background, no panel, and no animations that would show a window
// half faded in.
void writeConfig(const std::filesystem::path& file) {
    std::ofstream out(file);
    // The background colour is kWestonBackground with an opaque alpha byte in front; the two must
    // change together, or the constructor never sees the desktop it waits for.
    out << "[core]\nidle-time=0\n"
        << "[shell]\nbackground-color=0xffff00ff\npanel-position=none\n"
        << "animation=none\nclose-animation=none\nstartup-animation=none\n"
        << "focus-animation=none\n";
}

std::vector<std::string> westonArguments(const WestonSetup& s, const std::string& socket,
                                         const std::filesystem::path& config) {
    const bool onX = !s.xDisplay.empty();
    return {"weston",
            onX ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
            "--use-pixman",
            "--socket=" + socket,
            "--config=" + config.string(),
            "--debug", // for weston-screenshooter
            "--width=" + std::to_string(s.width),
            "--height=" + std::to_string(s.height),
            "--scale=" + std::to_string(s.scale)};
}

std::optional<Screenshot> readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB words on a little-endian machine
    Screenshot shot;
    shot.width = int(image.width);
    shot.height = int(image.height);
    shot.pixels.resize(std::size_t(image.width) * image.height);
    // A row stride of 0 has libpng pack the rows without padding, top row first, which is the
    // layout at() indexes.
    if (!png_image_finish_read(&image, nullptr, shot.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Drops the alpha byte so that pixels compare equal to plain colours: 0xFFFF00FF becomes
    // 0xFF00FF.
    for (std::uint32_t& p : shot.pixels)
        p &= 0xFFFFFF;
    return shot;
}

} // namespace

std::optional<Bounds> windowBounds(const Screenshot& shot) {
    // Rows and columns with more than a pointer's width of it: Weston on X
    // draws a pointer where it last saw one, which is no window.
    constexpr int kPointerSize = 64;
    // A window 200 wide and 100 high at (30, 40) gives rows 40 to 139 a count of 200 and columns
    // 30 to 229 a count of 100. One that is 64 pixels or less either way is not found, and several
    // windows yield one box around them.
    std::vector<int> inRow(std::size_t(shot.height)), inColumn(std::size_t(shot.width));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != kWestonBackground) {
                ++inRow[std::size_t(y)];
                ++inColumn[std::size_t(x)];
            }
    const auto wide = [](int count) { return count > kPointerSize; };
    const auto top = std::find_if(inRow.begin(), inRow.end(), wide);
    const auto left = std::find_if(inColumn.begin(), inColumn.end(), wide);
    if (top == inRow.end() || left == inColumn.end())
        return std::nullopt;
    // Searching backwards, rend() minus the match is the index just past the last wide row or
    // column: 230 for column 229, so the width is 230 - 30 = 200.
    const auto bottom = std::find_if(inRow.rbegin(), inRow.rend(), wide);
    const auto right = std::find_if(inColumn.rbegin(), inColumn.rend(), wide);
    const int y0 = int(top - inRow.begin()), x0 = int(left - inColumn.begin());
    return Bounds{x0, y0, int(inColumn.rend() - right) - x0, int(inRow.rend() - bottom) - y0};
}

// The bounds must lie within the shot, since at() checks nothing.
std::vector<std::uint32_t> cut(const Screenshot& shot, const Bounds& b) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(b.width) * std::size_t(b.height));
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x)
            pixels.push_back(shot.at(x, y));
    return pixels;
}

Weston::Weston(const WestonSetup& setup) {
    std::filesystem::permissions(runtime_.path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::filesystem::path config = runtime_.path / "weston.ini";
    writeConfig(config);
    std::vector<EnvironmentChange> environment = {
        {"XDG_RUNTIME_DIR", runtime_.path.string()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DISPLAY", setup.xDisplay.empty() ? std::nullopt : std::optional(setup.xDisplay)},
        {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus}};
    // The output is captured so that a failed start can quote what the program wrote to standard
    // error.
    weston_.emplace(Process::start({.argv = westonArguments(setup, socket_, config),
                                    .environment = environment,
                                    .output = Output::Captured}));
    // Up once its socket is there and its shell has drawn the background.
    const bool up = waitUntil(
        [&] {
            if (!weston_->running() || !std::filesystem::exists(runtime_.path / socket_))
                return false;
            const std::optional<Screenshot> shot = screenshot();
            return shot && !shot->pixels.empty() && shot->pixels[0] == kWestonBackground;
        },
        10s, 50ms);
    // Throwing here skips ~Weston(), but the members are still destroyed: weston_ first, which
    // kills the program, then runtime_ with its folder.
    if (!up)
        throw std::runtime_error("weston did not come up: " + weston_->capturedErr());
}

Weston::~Weston() {
    if (weston_ && weston_->running()) {
        ::kill(weston_->pid(), SIGTERM);
        // If it has not ended by then, the Process destructor kills it, before the runtime folder
        // is removed.
        weston_->waitExit(5s);
    }
}

std::vector<EnvironmentChange> waylandClientEnvironment(const std::string& socket,
                                                        const std::filesystem::path& runtime) {
    return {{"WAYLAND_DISPLAY", socket},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"DISPLAY", std::nullopt},
            {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus}};
}

std::vector<EnvironmentChange> Weston::clientEnvironment() const {
    return waylandClientEnvironment(socket_, runtime_.path);
}

std::optional<Screenshot> Weston::screenshot() {
    // It writes wayland-screenshot-<time>.png into the folder it runs in.
    const ScratchDir folder("digitloom-screenshot");
    std::vector<EnvironmentChange> environment = clientEnvironment();
    // The folder is passed as $1 instead of being pasted into the script, so its name needs no
    // quoting; the second "sh" fills $0. With exec, the status checked below is the
    // screenshooter's own.
    const Finished done = run(
        {.argv = {"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder.path.string()},
         .environment = environment});
    if (done.status != 0)
        return std::nullopt;
    // The picture is decoded into memory before folder goes out of scope and deletes it.
    for (const std::string& name : entriesOf(folder.path))
        if (name.ends_with(".png"))
            return readPng(folder.path / name);
    return std::nullopt;
}

void Weston::kill() {
    if (weston_ && weston_->running()) {
        ::kill(weston_->pid(), SIGKILL);
        // Waiting also reaps the program, so running() is false afterwards and the destructor has
        // nothing left to signal.
        weston_->waitExit(5s);
    }
}

} // namespace testkit
