#pragma once

#include <memory>
#include <mutex>

namespace platform {

// Where every wait in the process reads time. `now()` is monotonic seconds; `wallNow()` is
// seconds since 1970 for dates, tied to the same source so tests can fix both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual double wallNow() const = 0;
    virtual bool isManual() const { return false; }
};

class SystemClock : public Clock {
public:
    double now() const override;
    double wallNow() const override;
};

// Time stands still until a test moves it (through RunLoop::advance).
class ManualClock : public Clock {
public:
    explicit ManualClock(double wallStart = 1781427600.0);  // 2026-06-14 09:00:00 UTC
    double now() const override;
    double wallNow() const override;
    bool isManual() const override { return true; }

    void setNow(double t);
    void setWallStart(double wall);

private:
    mutable std::mutex mutex_;
    double now_ = 0.0;
    double wallStart_;
};

}  // namespace platform
