#pragma once

#include <string>

namespace platform {

// Seconds since 1970, read from the main run loop's clock so tests can fix "now".
double dateNow();

// Formats dates with a pattern in the local time zone: yyyy yy MM M dd d HH H hh h mm m ss s a,
// text in single quotes taken as it stands.
class DateFormatter {
public:
    explicit DateFormatter(std::string pattern = {}) : pattern_(std::move(pattern)) {}
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }
    const std::string& dateFormat() const { return pattern_; }
    std::string stringFromDate(double secondsSince1970) const;

private:
    std::string pattern_;
};

}  // namespace platform
