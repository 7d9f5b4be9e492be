#include "display/x11_present.h"

#include "display/pass_route.h"
#include "display/x11_image.h"

#include <X11/extensions/Xrender.h>

#include <array>

namespace digitloom {

struct X11Presenter {
    Display* connection = nullptr;
    Window window = 0;
    bool wholeFactorsOnly = false;
    Visual* visual = nullptr;
    int depth = 0;
    bool render = false;
    ScalePlan plan{};
    bool planned = false;
    PassRoute route = PassRoute::kWholeFactor;
    bool direct = false; // an image of the window's size (drawsWholeWindow)
    bool borders = true; // the black around the picture is to be painted
    X11ImagePtr image;   // the window's size (direct) or the page's
    Pixmap page = 0;     // the page at its size
    Picture pagePicture = 0;
    Pixmap enlarged = 0; // the page enlarged by the plan's factor, for smooth scaling
    Picture enlargedPicture = 0;
    Picture windowPicture = 0;
    GC pointContext = nullptr; // for points in the image's target
    std::vector<XPoint> points;
    std::vector<XRectangle> squares; // points larger than a pixel

    X11Presenter() = default;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;
    ~X11Presenter() {
        if (pointContext != nullptr)
            XFreeGC(connection, pointContext);
        image.reset();
        dropEnlarged();
        if (pagePicture != 0)
            XRenderFreePicture(connection, pagePicture);
        if (page != 0)
            XFreePixmap(connection, page);
        if (windowPicture != 0)
            XRenderFreePicture(connection, windowPicture);
    }
    void dropEnlarged() {
        if (enlargedPicture != 0)
            XRenderFreePicture(connection, enlargedPicture);
        if (enlarged != 0)
            XFreePixmap(connection, enlarged);
        enlargedPicture = 0;
        enlarged = 0;
    }
};

void X11PresenterCloser::operator()(X11Presenter* presenter) const {
    delete presenter;
}

namespace {

// Whether the window's pixels are the 32-bit words the conversion writes.
bool takesPixelsAsTheyAre(const Visual& v) {
    int shift = 0;
    return (v.c_class == TrueColor || v.c_class == DirectColor) && byteShift(v.red_mask, shift) &&
           byteShift(v.green_mask, shift) && byteShift(v.blue_mask, shift);
}

XFixed fixed(double v) {
    return XDoubleToFixed(v);
}

// Sources are sampled at each destination pixel's centre mapped through
// (x / sx, y / sy); outside the picture they repeat their edge, so that the
// picture's own edges are not blended with black.
void setScaling(Display* c, Picture source, double sx, double sy, bool smooth) {
    XTransform t{{{fixed(1 / sx), 0, 0}, {0, fixed(1 / sy), 0}, {0, 0, fixed(1)}}};
    XRenderSetPictureTransform(c, source, &t);
    XRenderSetPictureFilter(c, source, smooth ? FilterBilinear : FilterNearest, nullptr, 0);
    XRenderPictureAttributes a{};
    a.repeat = RepeatPad;
    XRenderChangePicture(c, source, CPRepeat, &a);
}

// The server side of scaling, for a new plan.
bool layOutOnServer(X11Presenter& p) {
    Display* c = p.connection;
    const ScalePlan& plan = p.plan;
    XRenderPictFormat* rgb = XRenderFindStandardFormat(c, PictStandardRGB24);
    if (rgb == nullptr)
        return false;
    if (p.page == 0) {
        p.page = XCreatePixmap(c, p.window, kPageWidth, kPageHeight, 24);
        p.pagePicture = XRenderCreatePicture(c, p.page, rgb, 0, nullptr);
    }
    p.dropEnlarged();
    const int k = plan.factor;
    if (plan.smooth && k > 1) {
        p.enlarged =
            XCreatePixmap(c, p.window, unsigned(kPageWidth * k), unsigned(kPageHeight * k), 24);
        p.enlargedPicture = XRenderCreatePicture(c, p.enlarged, rgb, 0, nullptr);
        setScaling(c, p.pagePicture, k, k, false);
        setScaling(c, p.enlargedPicture, double(plan.shown.width) / (kPageWidth * k),
                   double(plan.shown.height) / (kPageHeight * k), true);
    } else if (plan.smooth) {
        setScaling(c, p.pagePicture, double(plan.shown.width) / kPageWidth,
                   double(plan.shown.height) / kPageHeight, true);
    } else {
        setScaling(c, p.pagePicture, k, k, false);
    }
    if (!p.image)
        p.image = createX11Image(c, p.page, nullptr, 24, kPageWidth, kPageHeight);
    return p.image != nullptr;
}

void paintBorders(X11Presenter& p) {
    const ScalePlan& plan = p.plan;
    const Rect& s = plan.shown;
    const std::array<Rect, 4> around{{
        {0, 0, plan.width, s.y},                                       // above
        {0, s.y + s.height, plan.width, plan.height - s.y - s.height}, // below
        {0, s.y, s.x, s.height},                                       // left
        {s.x + s.width, s.y, plan.width - s.x - s.width, s.height},    // right
    }};
    const XRenderColor black{0, 0, 0, 0xFFFF};
    for (const Rect& r : around)
        if (r.width > 0 && r.height > 0)
            XRenderFillRectangle(p.connection, PictOpSrc, p.windowPicture, &black, r.x, r.y,
                                 unsigned(r.width), unsigned(r.height));
}

void composite(Display* c, Picture from, Picture to, const Rect& r, int originX, int originY) {
    XRenderComposite(c, PictOpSrc, from, 0, to, r.x - originX, r.y - originY, 0, 0, r.x, r.y,
                     unsigned(r.width), unsigned(r.height));
}

} // namespace

X11PresenterPtr createX11Presenter(_XDisplay* connection, unsigned long window,
                                   bool wholeFactorsOnly) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection, window, &attributes))
        return nullptr;
    X11PresenterPtr p(new X11Presenter);
    p->connection = connection;
    p->window = window;
    p->wholeFactorsOnly = wholeFactorsOnly;
    p->visual = attributes.visual;
    p->depth = attributes.depth;
    int eventBase = 0, errorBase = 0;
    if (XRenderQueryExtension(connection, &eventBase, &errorBase)) {
        if (XRenderPictFormat* format = XRenderFindVisualFormat(connection, p->visual)) {
            p->windowPicture = XRenderCreatePicture(connection, window, format, 0, nullptr);
            p->render = true;
        }
    }
    // Without the extension only the window's own pixel format at whole
    // factors can be shown, and that by the conversion.
    if (!p->render && !takesPixelsAsTheyAre(*p->visual))
        return nullptr;
    if (!p->render)
        p->wholeFactorsOnly = true;
    return p;
}

bool preparePresenter(X11Presenter& p, int width, int height, DestinationArea& area, bool& fresh) {
    fresh = false;
    if (width <= 0 || height <= 0)
        return false; // nothing to show into for now
    if (!p.planned || width != p.plan.width || height != p.plan.height) {
        p.plan = planScale(width, height, p.wholeFactorsOnly);
        p.planned = true;
        // Where the window takes the conversion's pixels, they are scaled
        // here into an image of the window's size: far less work than the
        // server's scaling of every shown pixel after each palette change.
        WindowTraits traits{true, p.render, takesPixelsAsTheyAre(*p.visual)};
        if (traits.pixelsAsTheyAre != p.direct || traits.pixelsAsTheyAre)
            p.image.reset();
        if (traits.pixelsAsTheyAre) {
            p.image = createX11Image(p.connection, p.window, p.visual, p.depth, width, height);
            traits.image = p.image != nullptr;
            traits.sharedImage = traits.image && p.image->attached;
        }
        p.route = passRoute(traits, p.plan);
        const bool direct = drawsWholeWindow(p.route);
        if (!direct && traits.pixelsAsTheyAre)
            p.image.reset();
        p.direct = direct;
        if (direct)
            p.dropEnlarged(); // the server's memory for a plan it no longer scales
        if (!direct && !layOutOnServer(p))
            p.image.reset();
        if (!p.image) {
            p.planned = false;
            return false;
        }
        if (p.pointContext != nullptr)
            XFreeGC(p.connection, p.pointContext);
        p.pointContext = XCreateGC(p.connection, p.direct ? p.window : p.page, 0, nullptr);
        p.borders = true;
        fresh = true;
    }
    if (fresh) {
        area = imageArea(*p.image);
        routeArea(p.route, p.plan, area);
    }
    return imageWritable(*p.image);
}

namespace {

// Each index's points in its pixel value: a request to set the colour and
// one to draw, some sixty of each a pass.
void paintPoints(X11Presenter& p, Drawable target, const RefreshState& pass) {
    const PointsByIndex& points = pass.points;
    const int k = points.scale;
    for (std::size_t index = 0; index < 256; ++index) {
        const std::uint32_t first = points.first[index], end = points.first[index + 1];
        if (first == end)
            continue;
        XSetForeground(p.connection, p.pointContext, pass.lut[index]);
        if (k == 1) {
            p.points.clear();
            for (std::uint32_t i = first; i < end; ++i)
                p.points.push_back(XPoint{points.at[i].x, points.at[i].y});
            XDrawPoints(p.connection, target, p.pointContext, p.points.data(), int(p.points.size()),
                        CoordModeOrigin);
        } else {
            p.squares.clear();
            for (std::uint32_t i = first; i < end; ++i)
                p.squares.push_back(XRectangle{points.at[i].x, points.at[i].y,
                                               static_cast<unsigned short>(k),
                                               static_cast<unsigned short>(k)});
            XFillRectangles(p.connection, target, p.pointContext, p.squares.data(),
                            int(p.squares.size()));
        }
    }
}

} // namespace

void presentPass(X11Presenter& p, const RefreshState& pass) {
    const std::vector<Rect>& rects = pass.rects;
    const Drawable target = p.direct ? p.window : p.page;
    if (pass.pointsOnly)
        paintPoints(p, target, pass);
    else
        sendImage(*p.image, target, rects);
    if (p.direct) {
        XFlush(p.connection);
        return;
    }
    if (p.borders)
        paintBorders(p);
    p.borders = false;
    const ScalePlan& plan = p.plan;
    const int k = plan.factor;
    for (const Rect& r : rects) {
        if (p.enlargedPicture != 0)
            composite(p.connection, p.pagePicture, p.enlargedPicture,
                      Rect{r.x * k, r.y * k, r.width * k, r.height * k}, 0, 0);
        const Rect shown = shownRect(plan, r);
        if (shown.width > 0)
            composite(p.connection, p.enlargedPicture != 0 ? p.enlargedPicture : p.pagePicture,
                      p.windowPicture, shown, plan.shown.x, plan.shown.y);
    }
    XFlush(p.connection);
}

void presenterExposed(X11Presenter& p) {
    p.borders = true;
}

} // namespace digitloom
