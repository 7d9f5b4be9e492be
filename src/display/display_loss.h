// What the program does when the X server reports trouble. The program's
// only exit status is 0, but Xlib's default handlers end the process with
// status 1: on a lost connection (the X server ends or the connection
// breaks), from whichever thread met it while the other thread still runs,
// and on any protocol error, such as a request about a window that is gone
// while the window is being closed at the end.
#pragma once

namespace digitloom {

// Call once the window layer has connected to the display. A lost connection
// ends the program at once with status 0; protocol errors are ignored.
void endQuietlyOnDisplayLoss();

} // namespace digitloom
