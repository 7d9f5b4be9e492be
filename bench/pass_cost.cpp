// What one full-screen pass costs on each side of the X connection, without
// the pacing: the real pattern's changes drawn into a shared image the size
// of the screen (raster/scaled.h) and sent (display/x11_image.h) one pass
// after another, each waited for, with the X server's CPU time read from
// /proc around them. Paced measures such as bench/saver-cost swing by a
// tenth from run to run on a shared machine; these figures are steady
// enough to tell two ways of drawing or sending apart. bench/pass-cost runs
// it on private Xvfbs.
//
//   pass_cost XSERVER_PID PASSES
//
// Prints one line of microseconds of CPU per pass: the program and the X
// server between palette turns, then the program and the X server for a
// whole picture.
#include "page/page.h"
#include "pattern/pattern.h"
#include "raster/convert.h"
#include "raster/layout.h"
#include "raster/scaled.h"
// Last: Xlib's macros (None, Bool) collide with names above.
#include "display/x11_image.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace digitloom;

// Nanoseconds of CPU that process pid's threads have run, from the
// scheduler's own count (/proc/PID/task/TID/schedstat, first field), which,
// unlike /proc/PID/stat's 10 ms ticks, resolves a single pass.
double processNanoseconds(int pid) {
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        double ran = 0;
        if (stat >> ran)
            total += ran;
    }
    return total;
}

double threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

struct Bench {
    Display* connection = nullptr;
    Window root = 0;
    X11Image* image = nullptr;
    ScalePlan plan{};
    ScaledView view{};
    std::array<std::uint32_t, 256> lut{};
    PatternRun run;
    PageChanges changes{};
    ScaleMarks marks;
    ScaleRows scratch;
    std::vector<Rect> rects;
    std::vector<std::uint8_t> drawn; // the page as last drawn, as the program keeps it
};

// The pattern's next two frames (a pass's worth at 5 ms a frame and a pass
// every 10 ms), their plots in b.changes; not measured.
void paintPass(Bench& b) {
    takeChanges(*b.run.page, b.changes);
    clearChanges(b.changes);
    paintFrames(b.run.state, *b.run.page, 2);
    takeChanges(*b.run.page, b.changes);
}

// Draws and sends `passes` passes, whole pictures or the changes between
// turns; returns the program's and the X server's CPU per pass, in µs.
std::pair<double, double> measure(Bench& b, int xserver, int passes, bool whole) {
    double program = 0;
    const double server = processNanoseconds(xserver);
    for (int i = 0; i < passes; ++i) {
        paintPass(b);
        // The program copies the page at a palette turn under its lock, with
        // the pattern's thread waiting: not counted here.
        if (whole)
            b.drawn.assign(b.run.page->pixels.begin(), b.run.page->pixels.end());
        const double start = threadNanoseconds();
        if (whole) {
            scaleWhole(b.drawn.data(), b.lut, b.view, b.scratch);
            finishConversion();
            b.marks.bits.clear();
            b.rects.assign(1, b.plan.shown);
        } else {
            markPlots(b.changes, b.view, b.drawn.data(), b.marks);
            scaleMarked(b.drawn.data(), b.lut, b.view, b.marks, b.rects, b.scratch);
            finishConversion();
        }
        program += threadNanoseconds() - start;
        sendImage(*b.image, b.root, b.rects);
        // The server has read the image before the next pass writes it, as
        // the 10 ms between passes see to in the program.
        XSync(b.connection, False);
    }
    return {program / passes / 1e3, (processNanoseconds(xserver) - server) / passes / 1e3};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pass_cost XSERVER_PID PASSES\n");
        return 2;
    }
    const int xserver = std::atoi(argv[1]), passes = std::atoi(argv[2]);
    // Closed after the image, which detaches its memory through it.
    const std::unique_ptr<Display, int (*)(Display*)> open(XOpenDisplay(nullptr), XCloseDisplay);
    Display* connection = open.get();
    if (connection == nullptr || passes <= 0) {
        std::fprintf(stderr, "pass_cost: no X server, or no passes\n");
        return 1;
    }
    const int screen = DefaultScreen(connection);
    const Window root = RootWindow(connection, screen);
    const int width = DisplayWidth(connection, screen), height = DisplayHeight(connection, screen);
    const X11ImagePtr image = createX11Image(connection, root, DefaultVisual(connection, screen),
                                             DefaultDepth(connection, screen), width, height);
    if (image == nullptr || !image->attached) {
        std::fprintf(stderr, "pass_cost: the X server shares no 32-bit image with this process\n");
        return 1;
    }
    const DestinationArea area = imageArea(*image);
    Bench b;
    b.connection = connection;
    b.root = root;
    b.image = image.get();
    b.plan = planScale(width, height, false);
    b.view = scaledView(area, b.plan);
    // A page that has run for a while, in its own colours.
    runTo(b.run, 2000);
    lookUpPalette(b.run.page->palette, area.format, b.lut);
    measure(b, xserver, 1, true);
    const auto [passProgram, passServer] = measure(b, xserver, passes, false);
    const auto [wholeProgram, wholeServer] = measure(b, xserver, passes / 8 + 1, true);
    std::printf("%.1f %.1f %.1f %.1f\n", passProgram, passServer, wholeProgram, wholeServer);
    return 0;
}
