/*
 * Parses header and ISO-style date-time texts with a hand-written cursor and turns them into Unix
 * seconds. ParseDateTime skips an optional leading weekday word, lets the third character choose
 * the year-first or day-first reader, checks the day against the month, then reads an optional
 * time and zone; every rejection goes through Fail, which throws std::invalid_argument. The zone
 * offset is added to tm_sec instead of being applied, so the record's seconds can be negative or
 * large. ParseHttpTime catches any exception and builds seconds from DaysFromCivil plus the time
 * fields, so overlong hours and seconds simply carry over.
 */
#include "common/text/DateTimeParser.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {

// With no argument the message is only the prefix, which is what input that ends too early,
// seconds above 61 and zone hours above 24 report.
[[noreturn]] void Fail(const char* what = nullptr) {
  std::string message = "format not supported";
  if (what != nullptr) message += std::string(": ") + what;
  throw std::invalid_argument(message);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDelimiter(char c) { return c == ' ' || c == '-' || c == '/'; }

// Reads the text left to right; past the end it sees NUL.
class Reader {
 public:
  // find gives npos when there is no NUL, and substr(0, npos) then keeps the whole text.
  explicit Reader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  // Returning NUL past the end lets callers test characters without bounds checks, since NUL fails
  // every digit, letter and delimiter test.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Left() const { return text_.size() - pos_; }
  std::string_view Rest() const { return text_.substr(pos_); }
  void Skip(size_t n = 1) { pos_ += n; }

  // Returns the match so a caller can consume an optional character and branch on it in one step.
  bool SkipIf(bool match) {
    if (match) Skip();
    return match;
  }

  // Exactly count digits as a decimal number.
  int Digits(size_t count) {
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      // Fails on the first non-digit, including the NUL past the end; Digits(2) on "9" consumes
      // the 9 and then fails.
      if (!IsDigit(Peek())) Fail("should be digit");
      value = value * 10 + (Peek() - '0');
      Skip();
    }
    return value;
  }

  // Two digits whose first lies in first..last.
  int DigitsFrom(char first, char last) {
    // Only the first digit is range-checked, so "25" passes here and callers compare the value
    // afterwards.
    if (Peek() < first || Peek() > last) Fail("wrong range");
    return Digits(2);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Matched with case, so "nov" is rejected.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZoneName {
  std::string_view name;
  int seconds;  // added to the time to make it UTC
};

// EST is 18000, so 08:00 EST becomes 13:00 UTC.
constexpr std::array<ZoneName, 35> kZones = {{
    {"GMT", 0},       {"UTC", 0},       {"Z", 0},         {"EDT", 14400},   {"EST", 18000},
    {"CDT", 18000},   {"CST", 21600},   {"MDT", 21600},   {"MST", 25200},   {"PDT", 25200},
    {"PST", 28800},   {"A", -3600},     {"B", -7200},     {"C", -10800},    {"D", -14400},
    {"E", -18000},    {"F", -21600},    {"G", -25200},    {"H", -28800},    {"I", -32400},
    {"K", -36000},    {"L", -39600},    {"M", -43200},    {"N", 3600},      {"O", 7200},
    {"P", 10800},     {"Q", 14400},     {"R", 18000},     {"S", 21600},     {"T", 25200},
    {"U", 28800},     {"V", 32400},     {"W", 36000},     {"X", 39600},     {"Y", 43200},
}};

// Day-first form: "06 Nov 1994", "06-Nov-94".
void ReadDayFirst(Reader& r, std::tm& t) {
  // A one-digit day such as "6 Nov" fails here.
  t.tm_mday = r.Digits(2);
  if (t.tm_mday < 1 || t.tm_mday > 31) Fail("wrong mday");
  if (!r.SkipIf(IsDelimiter(r.Peek()))) Fail("delimiter not found");
  if (r.AtEnd()) Fail();
  // Shorter than three characters when the text ends early, and then no month matches.
  const std::string_view name = r.Rest().substr(0, 3);
  int month = 0;
  while (month < 12 && kMonths[month] != name) ++month;
  if (month == 12) Fail("wrong month");
  t.tm_mon = month;
  // Safe because the match proved that three characters are present.
  r.Skip(3);
  if (!r.SkipIf(IsDelimiter(r.Peek()))) Fail("delimiter not found");
  const int firstTwo = r.Digits(2);
  // Two digits not followed by a third are stored as years since 1900, so "94" is 1994 and "05" is
  // 1905.
  if (!IsDigit(r.Peek())) {
    t.tm_year = firstTwo;
    return;
  }
  // "1994" gives 19 * 100 + 94; rejecting years before 1900 keeps tm_year non-negative.
  const int year = firstTwo * 100 + r.Digits(2);
  if (year < 1900) Fail("wrong year");
  t.tm_year = year - 1900;
}

// Year-first form: "1994-11-06", "19941106".
void ReadYearFirst(Reader& r, std::tm& t) {
  const int year = r.Digits(4);
  if (year < 1900) Fail("wrong year");
  t.tm_year = year - 1900;
  // Each delimiter is optional on its own, so "19941106", "1994-11-06" and "1994/11-06" are all
  // accepted.
  r.SkipIf(IsDelimiter(r.Peek()));
  const int month = r.Digits(2);
  if (month < 1 || month > 12) Fail("wrong month");
  t.tm_mon = month - 1;
  r.SkipIf(IsDelimiter(r.Peek()));
  // Only 1..31 here; ParseDateTime checks the day against the month's length.
  t.tm_mday = r.Digits(2);
  if (t.tm_mday < 1 || t.tm_mday > 31) Fail("wrong mday");
}

void ReadTime(Reader& r, std::tm& t) {
  // The first digit must be 0-2 and the value at most 24; "24:00" is accepted and carries into the
  // next day in ParseHttpTime.
  t.tm_hour = r.DigitsFrom('0', '2');
  if (t.tm_hour > 24) Fail("hour is too big");
  r.SkipIf(r.Peek() == ':');
  // Minutes and seconds are optional and picked by their first digit, so "08:4" enters this branch
  // and fails on the missing second digit.
  if (r.Peek() >= '0' && r.Peek() <= '5') {
    t.tm_min = r.Digits(2);
    r.SkipIf(r.Peek() == ':');
  }
  if (r.Peek() >= '0' && r.Peek() <= '6') {
    t.tm_sec = r.Digits(2);
    // "62" gets past the first-digit test and fails here with the bare message.
    if (t.tm_sec > 61) Fail();
  }
  // Any number of fraction digits is skipped and discarded.
  if (r.SkipIf(r.Peek() == ',' || r.Peek() == '.')) {
    while (IsDigit(r.Peek())) r.Skip();
  }
}

// The seconds to add to make the time UTC.
int ReadZone(Reader& r) {
  while (r.Peek() == ' ') r.Skip();
  const char sign = r.Peek();
  if (sign == '+' || sign == '-') {
    r.Skip();
    // Two hour digits and two minute digits are required, with an optional colon between; "+08"
    // fails on the minutes.
    const int hours = r.DigitsFrom('0', '2');
    if (hours > 24) Fail();
    r.SkipIf(r.Peek() == ':');
    const int minutes = r.DigitsFrom('0', '5');
    const int offset = hours * 3600 + minutes * 60;
    // Negated because the result is what to add to reach UTC: "+01:00" gives -3600.
    return sign == '+' ? -offset : offset;
  }
  for (const ZoneName& zone : kZones) {
    // The name has to equal the whole rest of the text, with case, so a name with anything after
    // it, or no name at all, falls through to 0.
    if (zone.name == r.Rest()) return zone.seconds;
  }
  return 0;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Months are renumbered from March (0) to February (11); (153 * m + 2) / 5 is the count of days
  // before month m.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

bool IsValidMonthDay(int month, int day, int year) {
  static constexpr std::array<int, 12> kLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // The month is range-checked first, so kLength is never indexed out of bounds.
  const int length = kLength[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= length;
}

std::tm ParseDateTime(std::string_view text) {
  // Value-initialised, so every field the readers never set stays 0.
  std::tm t{};
  Reader r(text);
  // Any run of letters counts as the weekday and its name is never checked; a space must follow,
  // after an optional comma.
  if (IsLetter(r.Peek())) {
    while (IsLetter(r.Peek())) r.Skip();
    r.SkipIf(r.Peek() == ',');
    if (!r.SkipIf(r.Peek() == ' ')) Fail("weekday sepratator");
  }
  if (!IsDigit(r.Peek()) || !IsDigit(r.Peek(1))) Fail("should be digit");
  // Exactly two characters left, as in "19", fails here before either reader runs.
  if (r.Left() == 2) Fail("too short");
  // A digit in third place means a four-digit year ("1994-..."); anything else means a day comes
  // first ("06 Nov").
  if (IsDigit(r.Peek(2))) {
    ReadYearFirst(r, t);
  } else {
    ReadDayFirst(r, t);
  }
  // 1900-02-29 fails here because 1900 is not a leap year.
  if (!IsValidMonthDay(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900)) Fail("invalid datetime");
  // One separator is allowed between date and time; ':' covers "06/Nov/1994:08:49:37".
  r.SkipIf(r.Peek() == ' ' || r.Peek() == 'T' || r.Peek() == ':');
  if (r.AtEnd()) return t;
  ReadTime(r, t);
  t.tm_sec += ReadZone(r);
  return t;
}

int64_t ParseHttpTime(std::string_view text) {
  std::tm t;
  try {
    t = ParseDateTime(text);
  } catch (const std::exception&) {
    return 0;
  }
  const int64_t days = DaysFromCivil(int64_t{t.tm_year} + 1900, t.tm_mon + 1, 1) + t.tm_mday - 1;
  // 1994-11-06 gives 9075 days, and 9075 * 86400 + 31777 is 784111777.
  const int64_t seconds = days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  // Every time before 1970 is reported as -1, and the epoch itself gives 0, the same value that
  // reports a failure.
  return seconds < 0 ? -1 : seconds;
}
