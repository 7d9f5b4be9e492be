// Waiting on something a test can observe, instead of sleeping for a fixed
// time and hoping it has happened by then.
#pragma once

#include <chrono>
#include <functional>

namespace testkit {

using namespace std::chrono_literals;

// Tries condition every `every` until it holds or `timeout` has passed; true
// when it held. It is always tried at least once, and once more at the
// deadline, so a slow try never costs the last chance.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every = 5ms);

} // namespace testkit
