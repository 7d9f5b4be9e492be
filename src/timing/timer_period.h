// Windows only: the system timer's period, which is also how finely Sleep
// and the system's timers wake. Windows' default is often 15.6 ms, too
// coarse for frames 5 ms apart; 1 ms is asked for while one of these lives
// and given back when it goes (timeBeginPeriod and timeEndPeriod).
#pragma once

namespace digitloom {

class FineTimerPeriod {
  public:
    FineTimerPeriod();
    ~FineTimerPeriod();
    FineTimerPeriod(const FineTimerPeriod&) = delete;
    FineTimerPeriod& operator=(const FineTimerPeriod&) = delete;

  private:
    bool set_; // whether the system took the request, and so expects its end
};

} // namespace digitloom
