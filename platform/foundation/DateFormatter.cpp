/*
 * Formats a moment by walking the pattern. Each run of one repeated letter becomes a local-time
 * field padded to the run's length, quoted text is copied, and other characters are repeated as
 * they stand.
 */
#include "platform/foundation/DateFormatter.h"

#include <cmath>
#include <ctime>

#include "platform/foundation/RunLoop.h"

namespace platform {

double dateNow() { return RunLoop::main().wallNow(); }

namespace {
// Only adds leading zeros and never cuts digits, so padded(2026, 2) is "2026".
std::string padded(int value, size_t width) {
    std::string s = std::to_string(value);
    while (s.size() < width) s.insert(s.begin(), '0');
    return s;
}
}  // namespace

std::string DateFormatter::stringFromDate(double secondsSince1970) const {
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string out;
    const std::string& p = pattern_;
    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '\'') {
            size_t end = p.find('\'', i + 1);
            // Two quotes in a row give one literal quote.
            if (end == i + 1) {
                out += '\'';
                i += 2;
                continue;
            }
            // An unclosed quote takes the rest of the pattern as text.
            if (end == std::string::npos) end = p.size();
            out += p.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < p.size() && p[i + run] == c) ++run;
        // Hours 0 and 12 show as 12, and 13 shows as 1.
        int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        switch (c) {
        case 'y': {
            int year = tm.tm_year + 1900;
            // "yy" keeps the last two digits (2026 gives "26"). Other run lengths pad the full
            // year.
            out += run == 2 ? padded(year % 100, 2) : padded(year, run);
            break;
        }
        case 'M': out += padded(tm.tm_mon + 1, run); break;
        case 'd': out += padded(tm.tm_mday, run); break;
        case 'H': out += padded(tm.tm_hour, run); break;
        case 'h': out += padded(hour12, run); break;
        case 'm': out += padded(tm.tm_min, run); break;
        case 's': out += padded(tm.tm_sec, run); break;
        case 'a': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

}  // namespace platform
