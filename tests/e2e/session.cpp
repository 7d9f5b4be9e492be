/*
 * Turns the pixels of an X window into a verdict on the program that draws it, and a wait status
 * into one on how it ended. A grabbed window goes through pagePicture, which undoes the layout's
 * scale and offset; PictureSearch then finds how many values had been painted to give that page,
 * and waitForReading polls until one such reading will do. The caller's PictureSearch is shared
 * state: a match leaves it advanced, so later readings go on from there. fillOf judges by colour
 * alone, with no search.
 */
#include "session.h"

#include <X11/Xatom.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace e2e {

testing::AssertionResult endedWithStatusZero(std::optional<int> status) {
    if (!status)
        return testing::AssertionFailure() << "still running";
    // Checked first because the exit status means something only for a process that exited, and
    // the signal number only for one a signal ended.
    if (!WIFEXITED(*status))
        return testing::AssertionFailure() << "ended by signal " << WTERMSIG(*status)
                                           << (WCOREDUMP(*status) ? " with a core" : "");
    if (WEXITSTATUS(*status) != 0)
        return testing::AssertionFailure() << "exit status " << WEXITSTATUS(*status);
    return testing::AssertionSuccess();
}

// Throws if the folder already holds a file of that name, since copy_file does not overwrite by
// default.
std::string copyOfProgram(const ScratchDir& folder, const std::string& name) {
    const std::filesystem::path target = folder.path / name;
    std::filesystem::copy_file(DIGITLOOM_BINARY, target);
    return target.string();
}

bool publishResources(const XServer& server, const std::string& resources) {
    if (resources.empty())
        return false;
    ::Display* d = server.connection();
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    // Waits until the server has handled the change, so that a client started afterwards finds the
    // property in place.
    XSync(d, False);
    return true;
}

// Expects width x height pixels row by row, each with a zero top byte: rgb indexes seen, which has
// one flag per 24-bit colour.
Fill fillOf(const std::vector<std::uint32_t>& window, int width, int height, const Shown& s) {
    Fill fill;
    std::vector<bool> seen(1u << 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = window[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            const bool inside = x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height;
            if (!inside) {
                if (rgb != 0) {
                    const bool first = fill.litOutside++ == 0;
                    fill.outsideLeft = first ? x : std::min(fill.outsideLeft, x);
                    fill.outsideRight = first ? x : std::max(fill.outsideRight, x);
                    fill.outsideTop = first ? y : fill.outsideTop;
                    fill.outsideBottom = y;
                }
                continue;
            }
            const std::uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
            fill.coloursInside += !seen[rgb];
            seen[rgb] = true;
            fill.litInside += rgb != 0;
            // Teal means no red, and green and blue equal but not zero: 0x004040 passes, while
            // black and 0x404040 count as not teal, so an unpainted gap shows up here.
            fill.notTealInside += !(red == 0 && green == blue && green != 0);
        }
    return fill;
}

std::string describe(const Fill& fill) {
    return std::to_string(fill.notTealInside) + " pixels in the picture's area not teal (" +
           std::to_string(fill.litInside) + " lit, " + std::to_string(fill.coloursInside) +
           " colours), " + std::to_string(fill.litOutside) + " lit outside it" +
           (fill.litOutside == 0
                ? std::string()
                : " (within x " + std::to_string(fill.outsideLeft) + "-" +
                      std::to_string(fill.outsideRight) + ", y " + std::to_string(fill.outsideTop) +
                      "-" + std::to_string(fill.outsideBottom) + ")");
}

testing::AssertionResult fills(const std::vector<std::uint32_t>& window, int width, int height,
                               const Shown& s) {
    const Fill fill = fillOf(window, width, height, s);
    if (!fill.whole())
        return testing::AssertionFailure() << describe(fill) << ", for " << s.width << " x "
                                           << s.height << " at (" << s.x << ", " << s.y << ")";
    return testing::AssertionSuccess();
}

testing::AssertionResult endsOnAKey(Running& run) {
    pressKey(run.server.connection(), run.window, XK_q);
    return endedWithStatusZero(run.program.waitExit(1s));
}

namespace {

// The window's facts once done(facts), or as they stand after timeout.
template <class Done>
WindowFacts waitForFacts(::Display* dpy, Window window, Done done,
                         std::chrono::milliseconds timeout) {
    WindowFacts facts{};
    waitUntil(
        [&] {
            facts = windowFacts(dpy, window);
            return done(facts);
        },
        timeout, 20ms);
    return facts;
}

} // namespace

WindowFacts waitForWidth(::Display* dpy, Window window, int width) {
    return waitForFacts(
        dpy, window, [&](const WindowFacts& f) { return f.width == width; }, 1s);
}

// Place and size must agree in one and the same reading, so a window that has its size but is
// still moving keeps the wait going.
WindowFacts waitForPlace(::Display* dpy, Window window, int x, int y, int width, int height) {
    return waitForFacts(
        dpy, window,
        [&](const WindowFacts& f) {
            return f.x == x && f.y == y && f.width == width && f.height == height;
        },
        2s);
}

// Takes the top left pixel of each scale x scale block, and gives nothing if another pixel of the
// block differs or one around the page is lit. At scale 2 and offset 50, x = 51 falls in page
// column 0 and must equal x = 50, while x = 1650 gives column 800, already outside.
std::optional<std::vector<std::uint32_t>> pagePicture(const std::vector<std::uint32_t>& window,
                                                      const Layout& l) {
    // Here there is no block or border to check, so a half-drawn window passes and is left for the
    // search to reject.
    if (l.width == 800 && l.height == 600 && l.scale == 1 && l.offsetX == 0 && l.offsetY == 0)
        return window; // the window is the page
    std::vector<std::uint32_t> page(800 * 600);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            const std::uint32_t v = window[std::size_t(y * l.width + x)];
            const int px = (x - l.offsetX) / l.scale, py = (y - l.offsetY) / l.scale;
            // The offsets are compared too because integer division rounds towards zero: with
            // scale 2 and offset 50, x = 49 gives -1 / 2 = 0, which would pass for column 0.
            const bool inside = x >= l.offsetX && y >= l.offsetY && px < 800 && py < 600;
            if (!inside) {
                if (v != 0)
                    return std::nullopt;
                continue;
            }
            std::uint32_t& p = page[std::size_t(py * 800 + px)];
            const bool blockCorner =
                (x - l.offsetX) % l.scale == 0 && (y - l.offsetY) % l.scale == 0;
            if (blockCorner)
                p = v;
            else if (p != v)
                return std::nullopt;
        }
    return page;
}

std::optional<Reading> readRun(const Screen& screen, PictureSearch& search, const Layout& layout) {
    // A read can land between two update requests of one pass: then it is
    // taken again, and the search starts again from where it stood, since a
    // read that matched nothing has moved it on past the program.
    const PictureSearch start = search;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto when = std::chrono::steady_clock::now();
        const auto picture =
            pagePicture(grabWindow(screen.dpy, screen.window, layout.width, layout.height), layout);
        if (!picture)
            continue;
        // Never search further than the program can have got by now: 200
        // frames a second of 120 values, with room to spare.
        const double seconds = std::chrono::duration<double>(when - screen.started).count();
        // Two seconds after the start the bound is 3 x 240 x 120 = 86,400 values, so a search
        // already 50,000 past its starting point may look 36,400 further. Counting from
        // valuesAtStart leaves out the values before a late opening frame.
        const long reach =
            long((seconds + 1.0) * 240 * 120) - (search.valuesPainted() - search.valuesAtStart());
        if (const auto values = search.advanceTo(*picture, std::max(reach, 0L)))
            return Reading{*values, when};
        // Done after the last attempt too, so a caller that gets nothing can use the same search
        // again.
        search = start;
        // Gives the pass that was caught halfway time to finish (a pass
        // comes every 10 ms).
        std::this_thread::sleep_for(3ms);
    }
    return std::nullopt;
}

std::optional<Reading> waitForReading(const Screen& screen, PictureSearch& search,
                                      const Layout& layout, long pastValues,
                                      std::chrono::milliseconds timeout) {
    std::optional<Reading> reading;
    waitUntil(
        [&] {
            reading = readRun(screen, search, layout);
            return reading && reading->values > pastValues;
        },
        timeout, 20ms);
    // At the timeout the last reading may match the page and yet not lie past the bound, so it is
    // dropped.
    if (reading && reading->values <= pastValues)
        reading.reset();
    return reading;
}

// Each turn of the ramp sends the whole picture, so a window that misses the updates in between
// still matches just after one. A single reading more than soonAfter values past a turn is enough
// to pass; with none, it fails.
testing::AssertionResult
keepsUpBetweenTurns(const std::function<std::optional<long>(long past)>& read, long soonAfter,
                    int readings) {
    std::string seen;
    long past = digitloom::kValuesAtFirstTurn;
    for (int i = 0; i < readings; ++i) {
        // A reading takes about as long as a turn's period (42 ms), and
        // readings in step with the turns would all see the same part of
        // it: each waits a different part of the period first.
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 17 % 42));
        const std::optional<long> values = read(past);
        if (!values)
            return testing::AssertionFailure() << "the window stopped showing the page";
        past = std::max(past, *values);
        const long sinceTurn =
            (*values - digitloom::kValuesAtFirstTurn) % digitloom::kValuesPerTurn;
        if (sinceTurn > soonAfter)
            return testing::AssertionSuccess();
        seen += " " + std::to_string(sinceTurn);
    }
    return testing::AssertionFailure()
           << "the window was only seen soon after a turn of the ramp (values since it:" << seen
           << "): between turns it shows nothing new";
}

// Asks for more than the search has already matched, so a still picture cannot count as a new
// reading. The 480 values are four frames of 120, or 20 ms at 200 frames a second, about half of a
// turn's 42 ms.
testing::AssertionResult keepsUpBetweenTurns(const Screen& screen, PictureSearch& search,
                                             const Layout& layout, int readings) {
    return keepsUpBetweenTurns(
        [&](long past) -> std::optional<long> {
            const std::optional<Reading> reading =
                waitForReading(screen, search, layout, std::max(past, search.valuesPainted()));
            return reading ? std::optional<long>(reading->values) : std::nullopt;
        },
        480, readings);
}

testing::AssertionResult showsThePage(Running& run) {
    if (run.window == 0)
        return testing::AssertionFailure() << "no window";
    PictureSearch search;
    if (!waitForReading(run, search))
        return testing::AssertionFailure() << "the window never showed the page as the pattern "
                                              "draws it";
    return testing::AssertionSuccess();
}

// The two readings must differ in time, or the division gives no usable rate. 24,000 values in one
// second make 24,000 / 120 = 200 frames a second.
double framesPerSecond(const Reading& from, const Reading& to) {
    const double seconds = std::chrono::duration<double>(to.when - from.when).count();
    return double(to.values - from.values) / 120.0 / seconds;
}

} // namespace e2e
