/*
 * Asks ICU's Chinese calendar, opened anew for each call, for the month and day of a moment. ICU's
 * zero-based month is turned into 1 to 12.
 */
#include "platform/foundation/ChineseCalendar.h"

#include "platform/foundation/IcuLibrary.h"

namespace platform {

std::optional<ChineseMonthDay> chineseMonthDay(double secondsSince1970) {
    const IcuLibrary* icu = IcuLibrary::shared();
    if (!icu) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = icu->ucal_open(nullptr, 0, "zh_CN@calendar=chinese", UCAL_DEFAULT, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Errors from these calls build up in status and are checked once, after the calendar is
    // closed.
    icu->ucal_setMillis(calendar, secondsSince1970 * 1000.0, &status);
    const int month = icu->ucal_get(calendar, UCAL_MONTH, &status);  // from 0
    const int day = icu->ucal_get(calendar, UCAL_DATE, &status);     // from 1
    icu->ucal_close(calendar);
    if (U_FAILURE(status) || month < 0 || month > 11 || day < 1 || day > 30) return std::nullopt;
    return ChineseMonthDay{month + 1, day};
}

}  // namespace platform
