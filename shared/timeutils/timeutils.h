// Date arithmetic on the proleptic Gregorian calendar: seconds since
// 1970-01-01 00:00:00 to and from calendar fields.
#pragma once

#include <cstdint>

struct timeutils_struct_time_t {
    int64_t tm_year;  // e.g. 2000
    int tm_mon;       // 1-12
    int tm_mday;      // 1-31
    int tm_hour;      // 0-23
    int tm_min;       // 0-59
    int tm_sec;       // 0-59
    int tm_wday;      // 0-6, Monday is 0
    int tm_yday;      // 1-366
};

bool timeutils_is_leap_year(int64_t year);
// Days in month (1-12) of year.
int timeutils_days_in_month(int64_t year, int month);
// Days from 1970-01-01 to the first of the month; any month number is
// taken as C's mktime takes it (13 is January of the next year, 0 is
// December of the one before).
int64_t timeutils_days_since_epoch(int64_t year, int64_t month);
// The calendar fields of t seconds since 1970 (t may be negative).
void timeutils_seconds_since_epoch_to_struct_time(int64_t t, timeutils_struct_time_t *tm);
// Seconds since 1970 of the fields, normalised as C's mktime does: months
// past 12 carry into the year, days, hours, minutes and seconds past their
// range (or below it) carry into the next larger unit.
int64_t timeutils_mktime(int64_t year, int64_t month, int64_t mday, int64_t hour, int64_t minute, int64_t second);
