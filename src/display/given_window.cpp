/*
 * Opens its own X connection, subscribes to events of a window it did not create, and hands
 * runPasses one callback that drains events and one that shows the page. The event callback
 * records size, destruction and exposure in GivenWindow, and the showing callback reads them from
 * there. Destruction is reported to the rest of the program as a close key in the shared queue.
 */
#include "display/given_window.h"

#include "display/display_loss.h"
#include "display/pass_loop.h"
#include "display/refresh.h"
#include "display/x11_present.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace digitloom {

struct GivenWindow {
    Display* connection = nullptr;
    Window window = 0;
    int width = 0, height = 0;
    // Set by DestroyNotify and never cleared; once it is set, showChanges is no longer called, so
    // nothing more is drawn to an id that names no window.
    bool gone = false;
    X11PresenterPtr presenter;
    RefreshState refresh;

    GivenWindow() = default;
    GivenWindow(const GivenWindow&) = delete;
    GivenWindow& operator=(const GivenWindow&) = delete;
    ~GivenWindow() {
        presenter.reset(); // before the connection it belongs to
        if (connection != nullptr)
            XCloseDisplay(connection);
    }
};

void GivenWindowCloser::operator()(GivenWindow* window) const {
    delete window;
}

namespace {

void takeEvents(GivenWindow& w) {
    // XPending also flushes buffered requests, and stopping at zero keeps XNextEvent from blocking
    // the pass.
    while (XPending(w.connection) > 0) {
        XEvent event;
        XNextEvent(w.connection, &event);
        switch (event.type) {
        case ConfigureNotify:
            if (event.xconfigure.window == w.window) {
                w.width = event.xconfigure.width;
                w.height = event.xconfigure.height;
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == w.window)
                w.gone = true;
            break;
        case Expose:
            // An exposed area lost its pixels without the page changing, so the page's change
            // marks alone would not bring it back.
            w.refresh.sendAll = true;
            presenterExposed(*w.presenter);
            break;
        default: // the shared image's completions, among others
            break;
        }
    }
}

void showChanges(GivenWindow& w, SharedPage& shared) {
    DestinationArea area{};
    bool fresh = false;
    // On false the function leaves before refreshPass, so no pass is made without a destination to
    // write to.
    if (!preparePresenter(*w.presenter, w.width, w.height, area, fresh))
        return;
    // A new area must reach the refresh state before refreshPass, or the pass would still work
    // with the previous one.
    if (fresh)
        useDestination(w.refresh, area);
    refreshPass(w.refresh, shared);
    if (!w.refresh.rects.empty())
        presentPass(*w.presenter, w.refresh);
}

std::string windowName(unsigned long id) {
    char text[32];
    // A 64-bit id needs at most 19 bytes: the prefix, 16 hex digits and the terminator.
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

} // namespace

GivenWindowPtr openGivenWindow(unsigned long id, bool wholeFactorsOnly, std::string& error) {
    // Owned from the start, so each early return below also closes the connection if it was
    // opened.
    GivenWindowPtr w(new GivenWindow);
    w->connection = XOpenDisplay(nullptr);
    if (w->connection == nullptr) {
        error = "cannot open the display";
        return nullptr;
    }
    // A failed request (the window gone) is not fatal, and a lost
    // connection ends the program with status 0.
    endQuietlyOnDisplayLoss();
    w->window = id != 0 ? id : DefaultRootWindow(w->connection);
    XWindowAttributes attributes;
    // This first query only tests that the window exists. Its size is not used, because a resize
    // before XSelectInput would send no event and leave a stale size behind.
    if (!XGetWindowAttributes(w->connection, w->window, &attributes)) {
        error = "no window " + windowName(w->window) + " on the display";
        return nullptr;
    }
    // Structure and exposure only: button presses on another's window are
    // its owner's, and only one client may ask for them.
    XSelectInput(w->connection, w->window, StructureNotifyMask | ExposureMask);
    // Its size as of now; later changes come as events.
    if (!XGetWindowAttributes(w->connection, w->window, &attributes)) {
        error = "window " + windowName(w->window) + " went away";
        return nullptr;
    }
    w->width = attributes.width;
    w->height = attributes.height;
    w->presenter = createX11Presenter(w->connection, w->window, wholeFactorsOnly);
    if (!w->presenter) {
        error = "the display cannot show window " + windowName(w->window);
        return nullptr;
    }
    return w;
}

void serveGivenWindow(GivenWindow& w, SharedPage& shared, KeyQueue& keys) {
    runPasses(
        keys,
        [&] {
            takeEvents(w);
            if (w.gone)
                pushKey(keys, closeKey());
        },
        [&] {
            if (!w.gone)
                showChanges(w, shared);
        });
}

} // namespace digitloom
