// A private KWin (Debian's, the one compositor there that offers fractional
// scales): its virtual output at a desktop scale such as 1.25, with a
// session bus of its own, through which the active window's picture is read
// back at the output's own pixels (its ScreenShot2 interface). Everything it
// writes (settings, caches, its sockets) stays in a scratch folder.
#pragma once

#include "support/process.h"
#include "support/scratch.h"
#include "support/weston.h"

#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct KWinSetup {
    int width = 1024, height = 768; // the output, in logical pixels
    std::string scale = "1";        // the desktop's scale, as KWin takes it ("1.25")
};

class KWin {
  public:
    // Throws std::runtime_error when it does not come up within ten seconds.
    explicit KWin(const KWinSetup& setup = {});
    ~KWin(); // ends it and its bus (SIGTERM) and waits for them
    KWin(const KWin&) = delete;
    KWin& operator=(const KWin&) = delete;

    // A client of this compositor only, as for Weston.
    std::vector<EnvironmentChange> clientEnvironment() const;
    // The active window's picture without decorations, at the output's
    // pixels; nothing when there is none or it cannot be read.
    std::optional<Screenshot> activeWindow() const;

  private:
    std::string busAddress() const;

    ScratchDir home_{"digitloom-kwin"};
    std::string socket_ = "digitloom-wayland";
    std::optional<Process> bus_, kwin_;
};

} // namespace testkit
