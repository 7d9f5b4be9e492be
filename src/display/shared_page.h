// The page shared by two threads: the pattern's, which draws on it a frame at
// a time, and the display's, whose refresh passes show it. Both reach it only
// through the two locks below, and the rule between them lives here alone:
//
// - The pattern holds the page for one whole frame (a few microseconds of
//   drawing), so a pass never shows a frame half drawn.
// - A pass that is waiting goes before the pattern's next frame. Without that
//   the pattern, which takes the page back straight after each frame, could
//   keep a pass waiting for many frames.
// - Nothing else is locked while the page is held, so there is no other order
//   to keep.
#pragma once

#include "page/page.h"

#include <atomic>
#include <mutex>

namespace digitloom {

struct SharedPage {
    std::mutex mutex;
    Page page; // guarded by mutex
    // Set while a pass waits for the page; the pattern lets it go first.
    std::atomic<bool> passWaiting{false};
};

// The page, held for as long as this lives.
struct PageLock {
    std::unique_lock<std::mutex> hold;
    Page& page;
};

// The pattern's side: waits for a waiting pass to have had its turn.
PageLock lockForFrame(SharedPage& shared);

// The display's side: goes ahead of the pattern's next frame.
PageLock lockForPass(SharedPage& shared);

} // namespace digitloom
