/*
 * Runs a private desktop session for a test: first a D-Bus daemon, then a virtual KWin on it, both
 * keeping their files in one scratch folder. Each start is followed by polling for the socket file
 * it creates, since KWin is handed the bus's address and clients need KWin's socket. A screenshot
 * takes two routes: the D-Bus reply carries the picture's dimensions, while the pixels arrive
 * through a pipe whose write end goes out with the call. The dimensions are then used to check and
 * unpack the bytes.
 */
#include "support/kwin.h"

#include "support/wait.h"

#include <dbus/dbus.h>

#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace testkit {
namespace {

using namespace std::chrono_literals;

// Debian's kwin_wayland carries a file capability (cap_sys_resource), which
// a container's bounding set may lack; executing it then fails with EPERM.
// A copy carries none and runs the same.
constexpr const char* kKWin = "/usr/bin/kwin_wayland";

// libdbus wants a private connection closed before its last reference is dropped; dropping the
// reference alone is an error there.
struct BusCloser {
    void operator()(DBusConnection* bus) const {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// The options of a capture, a{sv}: the window's own pixels at the output's
// scale, with no decoration and no pointer.
void appendCaptureOptions(DBusMessageIter& args) {
    // Containers nest as array, dict entry, variant, and each is closed before the one around it.
    // A parent iterator must not be appended to while its child is open.
    DBusMessageIter options;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    const struct {
        const char* key;
        // Four bytes wide, as libdbus reads a boolean through the pointer it is given; a C++ bool
        // would be too small.
        dbus_bool_t value;
    } choices[] = {
        {"native-resolution", TRUE}, {"include-decoration", FALSE}, {"include-cursor", FALSE}};
    for (const auto& [key, value] : choices) {
        DBusMessageIter entry, variant;
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&options, &entry);
    }
    dbus_message_iter_close_container(&args, &options);
}

// The unsigned numbers among a reply's results, a{sv}.
std::map<std::string, std::uint32_t> numbersOf(DBusMessage* reply) {
    std::map<std::string, std::uint32_t> numbers;
    DBusMessageIter args, results;
    // A reply without arguments, or whose first one is no array, gives an empty map.
    if (!dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return numbers;
    for (dbus_message_iter_recurse(&args, &results);
         dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&results)) {
        DBusMessageIter entry, variant;
        const char* key = nullptr;
        dbus_uint32_t value = 0;
        dbus_message_iter_recurse(&results, &entry);
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // The type is checked before the value is fetched, because libdbus writes as many bytes as
        // the type has and value holds only four. Entries of other types are skipped.
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32) {
            dbus_message_iter_get_basic(&variant, &value);
            numbers[key] = value;
        }
    }
    return numbers;
}

} // namespace

KWin::KWin(const KWinSetup& setup) {
    const std::filesystem::path& home = home_.path;
    // A runtime directory has to be accessible to its owner alone, and the folder serves as
    // XDG_RUNTIME_DIR below.
    std::filesystem::permissions(home, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::filesystem::path kwin = home / "kwin_wayland";
    std::filesystem::copy_file(kKWin, kwin);
    // With --nofork the daemon stays the process started here, so its pid is the one the
    // destructor signals.
    bus_.emplace(Process::start({.argv = {"dbus-daemon", "--session", "--nofork",
                                          "--address=unix:path=" + (home / "bus").string()},
                                 .output = Output::Captured}));
    if (!waitUntil([&] { return std::filesystem::exists(home / "bus"); }, 10s, 20ms))
        throw std::runtime_error("the session bus did not come up: " + bus_->capturedErr());
    // An entry of nullopt removes the variable, so KWin does not inherit the display of the
    // session the tests run in.
    const std::vector<EnvironmentChange> environment = {
        {"XDG_RUNTIME_DIR", home.string()},
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"MESA_SHADER_CACHE_DISABLE", "true"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", busAddress()},
        // The screenshot interface otherwise answers only programs that a
        // desktop file of theirs names.
        {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}};
    // The socket is given by name only and is created under XDG_RUNTIME_DIR, which is why the wait
    // below looks for it in home.
    kwin_.emplace(Process::start(
        {.argv = {kwin.string(), "--virtual", "--width", std::to_string(setup.width), "--height",
                  std::to_string(setup.height), "--scale", setup.scale, "--socket", socket_,
                  "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
         .environment = environment,
         .output = Output::Captured}));
    const bool up = waitUntil(
        [&] { return kwin_->running() && std::filesystem::exists(home / socket_); }, 10s, 50ms);
    // A throw here skips ~KWin, but the members already built are still destroyed: Process kills
    // and reaps its child.
    if (!up)
        throw std::runtime_error("kwin did not come up: " + kwin_->capturedErr());
}

// KWin goes first, while its bus still answers. One that outlasts the five seconds is killed by
// Process's own destructor.
KWin::~KWin() {
    for (std::optional<Process>* p : {&kwin_, &bus_})
        if (*p && (*p)->running()) {
            ::kill((*p)->pid(), SIGTERM);
            (*p)->waitExit(5s);
        }
}

std::string KWin::busAddress() const {
    return "unix:path=" + (home_.path / "bus").string();
}

std::vector<EnvironmentChange> KWin::clientEnvironment() const {
    return waylandClientEnvironment(socket_, home_.path);
}

// libdbus rather than GIO: it answers on the calling thread, where GIO
// keeps a thread of its own that ThreadSanitizer cannot see into.
std::optional<Screenshot> KWin::activeWindow() const {
    DBusError error;
    dbus_error_init(&error);
    // Opening by address only connects; a message bus also requires registration before it accepts
    // other messages.
    const std::unique_ptr<DBusConnection, BusCloser> bus(
        dbus_connection_open_private(busAddress().c_str(), &error));
    if (!bus || !dbus_bus_register(bus.get(), &error)) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    int ends[2];
    if (pipe(ends) != 0)
        return std::nullopt;
    const UniqueFd readEnd(ends[0]);
    MessagePtr reply;
    {
        const UniqueFd writeEnd(ends[1]);
        MessagePtr call(dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                                     "org.kde.KWin.ScreenShot2",
                                                     "CaptureActiveWindow"));
        DBusMessageIter args;
        dbus_message_iter_init_append(call.get(), &args);
        appendCaptureOptions(args);
        const int fd = writeEnd.get();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &fd); // a copy of it
        reply.reset(dbus_connection_send_with_reply_and_block(bus.get(), call.get(), 5000, &error));
    } // every copy of the write end closed, so that the read ends
    if (!reply) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    // The picture comes down the pipe as QImage's rows: 0xAARRGGBB words
    // (ARGB32, premultiplied or not; opaque here) on a little-endian machine.
    std::map<std::string, std::uint32_t> facts = numbersOf(reply.get());
    // A missing key reads as 0 here, so a reply without a width or stride is turned down by the
    // check below.
    const std::uint32_t width = facts["width"], height = facts["height"], stride = facts["stride"];
    std::string bytes;
    char chunk[1 << 16];
    // Ends at end of input or on a read error; a picture cut short either way fails the size
    // check.
    for (ssize_t n; (n = read(readEnd.get(), chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, std::size_t(n));
    if (width == 0 || stride < width * 4 || bytes.size() < std::size_t(stride) * height)
        return std::nullopt;
    Screenshot shot{int(width), int(height), {}};
    shot.pixels.resize(std::size_t(width) * height);
    // Rows are copied singly because stride may include padding. With width 3 and stride 16, row 1
    // is read from byte 16 and lands at pixel 3, and 12 bytes are copied.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(&shot.pixels[std::size_t(y) * width], &bytes[std::size_t(y) * stride],
                    std::size_t(width) * 4);
    // Clears the alpha byte, so 0xFF102030 becomes 0x00102030 and pixels compare as plain RGB.
    for (std::uint32_t& p : shot.pixels)
        p &= 0xFFFFFF;
    return shot;
}

} // namespace testkit
