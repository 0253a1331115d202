#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

// A strict parser of the date-time texts of internet headers and their ISO
// relatives:
//   "Sun, 06 Nov 1994 08:49:37 GMT"      (RFC 1123)
//   "Sunday, 06-Nov-94 08:49:37 GMT"     (RFC 850; "94" is 1994, "05" is 1905)
//   "1994-11-06T08:49:37Z", "1994-11-06 08:49:37+01:00", "19941106 084937 +0800"
// The text ends at its first NUL. The parser reads a bounded number of
// characters before the zone; the zone is a numeric offset or one of the
// names GMT, UTC, Z, EDT, EST, CDT, CST, MDT, MST, PDT, PST and the military
// letters A-I, K-Z (case counts). Any other zone text, an empty one included,
// means UTC. Hours may be 24 and seconds up to 61; both roll over.

// Returns the calendar record with seconds, minutes, hours, day of month,
// month (0-11) and years since 1900 set, the zone offset added to the seconds
// (which may therefore lie outside 0-59), everything else 0. Throws
// std::invalid_argument with one of these texts on a format error:
// "format not supported: weekday sepratator", "... too short",
// "... should be digit", "... wrong mday", "... delimiter not found",
// "... wrong month", "... wrong year", "... invalid datetime",
// "... hour is too big", "... wrong range", or "format not supported".
std::tm ParseDateTime(std::string_view text);

// Seconds since 1970-01-01 00:00:00 UTC of text; 0 when ParseDateTime throws,
// -1 for a time before 1970. Never throws.
int64_t ParseHttpTime(std::string_view text);

// The Gregorian rule: divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int year);

// False for a month outside 1-12 or a day of 0; else whether day fits the
// month of that year.
bool IsValidMonthDay(int month, int day, int year);
