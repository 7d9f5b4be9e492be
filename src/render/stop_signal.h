// SIGINT, SIGTERM and SIGHUP, taken by digitloom-render as a request to stop:
// rendering stops between chunks of frames, the temporary file is removed on
// the way out, and the signal is then raised again, so that the caller sees
// how the tool ended.
#pragma once

namespace digitloom {

// Installs the handler, which only notes the signal, and ignores SIGXFSZ:
// past a file size limit a write then fails with EFBIG and is reported,
// rather than the signal ending the tool with its temporary file left behind.
void installStopSignals();

// Whether a stop signal has come.
bool stopRequested();

// Ends the process by the stop signal that came, as its default action
// does; returns when none has.
void raiseStopSignal();

} // namespace digitloom
