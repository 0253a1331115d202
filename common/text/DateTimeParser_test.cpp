/*
 * Checks the parser against outside references and fixed expectations. The kValid texts are
 * compared with epoch seconds that GNU date prints for their second column, and random RFC 1123
 * and ISO 8601 texts are compared with a Python script. Further tests check the raw tm record,
 * every error message, results before 1970, very long input and the calendar helpers. The two
 * reference tests run external commands through the test_command helpers and stop when a command
 * fails.
 */
#include "common/text/DateTimeParser.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include "common/text/TestCommand.h"

namespace {

struct Valid {
  std::string text;
  std::string gnuDate;  // the same instant in a form GNU date reads
};

// Each expected value comes from GNU date reading the second column.
const Valid kValid[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 08:49:37 UTC"},
    {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06 08:49:37 UTC"},
    {"06/Nov/1994:08:49:37 +0000", "1994-11-06 08:49:37 UTC"},
    {"1994-11-06T08:49:37Z", "1994-11-06 08:49:37 UTC"},
    {"1994-11-06T08:49:37+01:00", "1994-11-06 08:49:37 +0100"},
    {"1994/11/06 08:49:37.123 -0530", "1994-11-06 08:49:37 -0530"},
    {"19941106 084937 +0800", "1994-11-06 08:49:37 +0800"},
    {"1994-11-06 08:49:37 EST", "1994-11-06 08:49:37 EST"},
    {"1994-11-06 08:49:37 PDT", "1994-11-06 08:49:37 PDT"},
    {"1994-11-06 08:49:37 CST", "1994-11-06 08:49:37 CST"},
    {"1994-11-06 08:49:37 A", "1994-11-06 08:49:37 A"},
    {"1994-11-06 08:49:37 M", "1994-11-06 08:49:37 M"},
    {"1994-11-06 08:49:37 N", "1994-11-06 08:49:37 N"},
    {"1994-11-06 08:49:37 Y", "1994-11-06 08:49:37 Y"},
    {"1994-11-06 08:49:37 CET", "1994-11-06 08:49:37 UTC"},  // unknown zones read as UTC
    {"1994-11-06", "1994-11-06 00:00 UTC"},
    {"1994-11-06 08", "1994-11-06 08:00 UTC"},
    {"1994-11-06 24:00", "1994-11-07 00:00 UTC"},
    {"1994-11-06 08:49:60", "1994-11-06 08:50:00 UTC"},
    {"2000-02-29", "2000-02-29 00:00 UTC"},
    {"Mon, 31 Dec 2012 23:59:59 -2400", "2013-01-01 23:59:59 UTC"},
    {"06 Nov 2094 08:49:37 GMT", "2094-11-06 08:49:37 UTC"},
    {std::string("1994-11-06\0 08:49", 16), "1994-11-06 00:00 UTC"},  // the text ends at a NUL
};

TEST(DateTimeParserTest, AgreesWithGnuDate) {
  std::string forms;
  // One form per line: date -f reads each line and +%s prints one number per line, read back in
  // the same order.
  for (const Valid& v : kValid) forms += v.gnuDate + "\n";
  const test_command::TempFile file(forms);
  ASSERT_TRUE(file.ok());
  const auto date = test_command::Run("TZ=UTC date -u -f '" + file.path() + "' +%s");
  ASSERT_EQ(date.status, 0);
  std::istringstream expected(date.text);
  for (const Valid& v : kValid) {
    int64_t seconds = 0;
    // Stops the test if date printed fewer numbers than there are texts.
    ASSERT_TRUE(expected >> seconds);
    EXPECT_EQ(ParseHttpTime(v.text), seconds) << v.text;
  }
}

// Random instants written as RFC 1123 and ISO 8601 texts with numeric zones,
// read back by Python's email.utils and datetime.
TEST(DateTimeParserTest, AgreesWithPython) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A fixed seed makes the texts the same on every run.
  std::mt19937 random(2024);
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    // Days up to 28 are valid in every month, and years from 1971 stay after 1970 under any offset
    // of up to 12 hours.
    const int year = 1971 + random() % 1000, month = 1 + random() % 12, day = 1 + random() % 28;
    const int hour = random() % 24, minute = random() % 60, second = random() % 60;
    // -720..719 minutes keeps zone hours at 12 or below, so the first hour digit passes
    // DigitsFrom('0', '2').
    const int zone = static_cast<int>(random() % 1440) - 720;  // minutes east of UTC
    const char sign = zone < 0 ? '-' : '+';
    const int zh = std::abs(zone) / 60, zm = std::abs(zone) % 60;
    // "Xyz" passes because the parser skips any letters as the weekday; the script replaces it
    // with "Mon" before email.utils reads the text.
    texts.push_back(fmt::format("Xyz, {:02} {} {} {:02}:{:02}:{:02} {}{:02}{:02}", day, kMonths[month - 1], year,
                                hour, minute, second, sign, zh, zm));
    texts.push_back(fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", year, month, day, hour, minute,
                                second, sign, zh, zm));
  }
  std::string input;
  for (const std::string& text : texts) input += text + "\n";
  const auto python = test_command::RunPython(
      "import sys, email.utils, datetime\n"
      "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
      "    if 'T' in line: print(int(datetime.datetime.fromisoformat(line).timestamp()))\n"
      "    else: print(int(email.utils.parsedate_to_datetime(line.replace('Xyz', 'Mon')).timestamp()))\n",
      input);
  ASSERT_EQ(python.status, 0);
  std::istringstream expected(python.text);
  for (const std::string& text : texts) {
    int64_t seconds = 0;
    ASSERT_TRUE(expected >> seconds);
    EXPECT_EQ(ParseHttpTime(text), seconds) << text;
  }
}

TEST(DateTimeParserTest, RecordKeepsTheZoneInTheSeconds) {
  const std::tm t = ParseDateTime("1994-11-06T08:49:37+01:00");
  // The +01:00 offset is stored as -3600 added to the seconds.
  EXPECT_EQ(t.tm_sec, 37 - 3600);
  EXPECT_EQ(t.tm_min, 49);
  EXPECT_EQ(t.tm_hour, 8);
  EXPECT_EQ(t.tm_mday, 6);
  EXPECT_EQ(t.tm_mon, 10);
  EXPECT_EQ(t.tm_year, 94);
  // The fields that ParseDateTime never sets stay 0.
  EXPECT_EQ(t.tm_wday + t.tm_yday + t.tm_isdst, 0);
  EXPECT_EQ(ParseDateTime("06-Nov-05").tm_year, 5);  // two digits are years since 1900
}

TEST(DateTimeParserTest, FormatErrors) {
  struct Case {
    std::string text;
    const char* message;  // after "format not supported"
  };
  const Case cases[] = {
      {"Sun Nov  6 08:49:37 1994", ": should be digit"},
      {"Sun,06 Nov 1994", ": weekday sepratator"},
      {"06 nov 1994", ": wrong month"},
      {"1994-11-06 25:00", ": hour is too big"},
      {"1994-11-06 08:49:37 +08", ": wrong range"},
      {"1900-02-29", ": invalid datetime"},
      {"1999-02-29", ": invalid datetime"},
      {"1994-04-31", ": invalid datetime"},
      {"", ": should be digit"},
      {"1", ": should be digit"},
      {"19", ": too short"},
      {"32 Nov 1994", ": wrong mday"},
      {"00 Nov 1994", ": wrong mday"},
      {"06.Nov 1994", ": delimiter not found"},
      {"06 ", ""},
      {"06 No", ": wrong month"},
      {"06 Nov1994", ": delimiter not found"},
      {"06 Nov 1", ": should be digit"},
      {"06 Nov 189", ": should be digit"},
      {"06 Nov 1899", ": wrong year"},
      {"1899-01-01", ": wrong year"},
      {"199x-01-01", ": should be digit"},
      {"1994-13-01", ": wrong month"},
      {"1994-11-32", ": wrong mday"},
      {"1994-11-06 3", ": wrong range"},
      {"1994-11-06 2x", ": should be digit"},
      {"1994-11-06 08:4", ": should be digit"},
      {"1994-11-06 08:49:62", ""},
      {"1994-11-06 08:49:37 +2500", ""},
      {"1994-11-06 08:49:37 +0860", ": wrong range"},
      {"1994-11-06 08:49:37 +3", ": wrong range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseDateTime(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), std::string("format not supported") + c.message);
    }
    // Every format error also makes ParseHttpTime return 0.
    EXPECT_EQ(ParseHttpTime(c.text), 0);
  }
}

TEST(DateTimeParserTest, TimesBefore1970) {
  EXPECT_EQ(ParseHttpTime("Sun, 06 Nov 1960 08:49:37 GMT"), -1);
  EXPECT_EQ(ParseHttpTime("06-Nov-94 08:49:37 GMT"), 784111777);
  EXPECT_EQ(ParseHttpTime("06-Nov-05 08:49:37 GMT"), -1);  // 1905
  // 00:00 at +0100 is 23:00 UTC the day before, -3600 seconds, so the result is -1.
  EXPECT_EQ(ParseHttpTime("1970-01-01 00:00:00 +0100"), -1);
  // Exactly the epoch gives 0, the same value as a failure.
  EXPECT_EQ(ParseHttpTime("1970-01-01 01:00:00 +0100"), 0);
}

TEST(DateTimeParserTest, LongOrHostileText) {
  // The million letters are all skipped as the weekday.
  EXPECT_EQ(ParseHttpTime(std::string(1 << 20, 'a') + ", 06 Nov 1994 08:49:37 GMT"), 784111777);
  // The long run of 'Z' matches no zone name, so the time is read as UTC.
  EXPECT_EQ(ParseHttpTime("Sun, 06 Nov 1994 08:49:37 " + std::string(1 << 20, 'Z')), 784111777);
  EXPECT_EQ(ParseHttpTime("1994-11-06 08:49:37." + std::string(1 << 20, '9')), 784111777);
  // Reads year 9999 and month 99, fails with "wrong month", and so gives 0.
  EXPECT_EQ(ParseHttpTime(std::string(1 << 20, '9')), 0);
  // calendar.timegm((9999, 12, 31, 23, 59, 59)) + 24 * 3600 + 59 * 60
  EXPECT_EQ(ParseHttpTime("9999-12-31 23:59:59 -2459"), 253402390739);
}

TEST(DateTimeParserTest, CalendarRules) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  struct Case {
    int month, day, year;
    bool valid;
  };
  const Case cases[] = {
      {2, 29, 2000, true}, {2, 29, 1900, false}, {2, 28, 1900, true}, {4, 30, 1994, true}, {4, 31, 1994, false},
      {12, 31, 1994, true}, {0, 1, 1994, false}, {13, 1, 1994, false}, {1, 0, 1994, false}, {1, -1, 1994, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidMonthDay(c.month, c.day, c.year), c.valid);
}

}  // namespace
