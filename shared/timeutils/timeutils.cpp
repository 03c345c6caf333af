// Date arithmetic: a day count from a civil date and back, by 400-year
// eras (every era has the same 146097 days), so no table is indexed by an
// unchecked field.
#include "shared/timeutils/timeutils.h"

namespace {

// Converts between calendar fields and 64-bit seconds by pure arithmetic. Both directions count
// years from March, so a leap day ends the counted year and month lengths follow one linear
// formula. Going to seconds, the month is folded into the year first and the smaller units are
// then simply added, so they need no range check.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Division truncates toward zero, so a negative inexact quotient is one too high: -1 / 86400
    // gives 0 and is lowered to -1, which leaves second 86399, 23:59:59 of the day before.
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        q--;
    }
    return q;
}

// Days from 1970-01-01 to year-month-day, month 1-12.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;                                      // 0..399
    // 1970-01-01 is month 10 of 1969 here: doy is 1532 / 5 = 306, doe is 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;     // 0..365
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;              // 0..146096
    return era * 146097 + doe - 719468;
}

}  // namespace

bool timeutils_is_leap_year(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int timeutils_days_in_month(int64_t year, int month) {
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return days[month - 1] + (month == 2 && timeutils_is_leap_year(year) ? 1 : 0);
}

int64_t timeutils_days_since_epoch(int64_t year, int64_t month) {
    int64_t m0 = month - 1;
    year += floor_div(m0, 12);
    m0 -= floor_div(m0, 12) * 12;
    return days_from_civil(year, m0 + 1, 1);
}

void timeutils_seconds_since_epoch_to_struct_time(int64_t t, timeutils_struct_time_t *tm) {
    int64_t days = floor_div(t, 86400);
    int64_t secs = t - days * 86400;
    tm->tm_hour = (int)(secs / 3600);
    tm->tm_min = (int)(secs / 60 % 60);
    tm->tm_sec = (int)(secs % 60);
    // 1970-01-01 was a Thursday.
    tm->tm_wday = (int)(days + 3 - floor_div(days + 3, 7) * 7);
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;                                  // 0..146096
    // Removes the leap days so that dividing by 365 works: the era's last day gives (146096 - 100
    // + 4 - 1) / 365 = 399, where 146096 / 365 would give 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);           // 0..365, from March
    int64_t month_index = (5 * doy + 2) / 153;                       // 0..11
    int d = (int)(doy - (153 * month_index + 2) / 5 + 1);
    int m = (int)(month_index < 10 ? month_index + 3 : month_index - 9);
    y += m <= 2;
    tm->tm_year = y;
    tm->tm_mon = m;
    tm->tm_mday = d;
    tm->tm_yday = (int)(days - days_from_civil(y, 1, 1) + 1);
}

int64_t timeutils_mktime(int64_t year, int64_t month, int64_t mday, int64_t hour, int64_t minute, int64_t second) {
    int64_t days = timeutils_days_since_epoch(year, month) + mday - 1;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}
