#include "display/pass_route.h"

namespace digitloom {

PassRoute passRoute(const WindowTraits& w, const ScalePlan& plan) {
    if (w.win32)
        return plan.smooth ? PassRoute::kBetweenFactors : PassRoute::kWholeFactor;
    if (!w.onX)
        return PassRoute::kWindowSurface;
    // Scaled in an image the server cannot share, every shown pixel would go
    // through the connection: the server scales the page itself instead.
    const bool scaled = plan.factor > 1 || plan.smooth;
    const bool wholeWindow =
        !w.render || (w.pixelsAsTheyAre && w.image && (w.sharedImage || !scaled));
    if (!wholeWindow)
        return PassRoute::kServerScales;
    return plan.smooth ? PassRoute::kBetweenFactors : PassRoute::kWholeFactor;
}

void routeArea(PassRoute route, const ScalePlan& plan, DestinationArea& area) {
    area.takesPoints = route == PassRoute::kWholeFactor || route == PassRoute::kServerScales;
    area.smooth = route == PassRoute::kBetweenFactors ? &plan : nullptr;
}

} // namespace digitloom
