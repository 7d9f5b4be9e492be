/*
 * An atomic flag beside the mutex gives a waiting pass precedence.
 */
#include "display/shared_page.h"

namespace digitloom {

PageLock lockForFrame(SharedPage& shared) {
    shared.passWaiting.wait(true);
    return {std::unique_lock(shared.mutex), shared.page};
}

PageLock lockForPass(SharedPage& shared) {
    shared.passWaiting.store(true);
    std::unique_lock hold(shared.mutex);
    // Cleared with the mutex already held, so the woken pattern thread still waits for this pass.
    shared.passWaiting.store(false);
    shared.passWaiting.notify_all();
    return {std::move(hold), shared.page};
}

} // namespace digitloom
