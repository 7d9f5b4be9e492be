// What the program does when its display goes away under it (the X server
// ends or the connection breaks): it ends at once with status 0, like any
// other ending. Xlib's own handler would exit with status 1 from whichever
// thread met the error while the program's other thread still runs.
#pragma once

namespace digitloom {

// Call once the window layer has connected to the display.
void endQuietlyOnDisplayLoss();

} // namespace digitloom
