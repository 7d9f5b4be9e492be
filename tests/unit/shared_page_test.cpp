// The hand-off of the page between the pattern's thread and the display's.
#include "display/shared_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace digitloom {
namespace {

// The pattern lets go after a frame and at once asks for the page again; a
// pass that was waiting meanwhile must get it first.
TEST(SharedPage, AWaitingPassGoesBeforeThePatternsNextFrame) {
    auto shared = std::make_unique<SharedPage>();
    std::vector<const char*> order; // written only while the page is held
    PageLock frame = lockForFrame(*shared);
    std::jthread display([&] {
        const PageLock pass = lockForPass(*shared);
        order.push_back("pass");
    });
    while (!shared->passWaiting.load())
        std::this_thread::yield();
    frame.hold.unlock();
    {
        const PageLock next = lockForFrame(*shared);
        order.push_back("frame");
    }
    display.join();
    EXPECT_EQ(order, (std::vector<const char*>{"pass", "frame"}));
}

} // namespace
} // namespace digitloom
