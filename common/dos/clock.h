// The DOS build's clock, from the date and the time of day that DOS keeps (INT 21h AH=2Ah and
// AH=2Ch), kept apart from the DOS calls so that the other builds' tests can check it. Asking
// DOS alone, and no BIOS, is what lets the programs run on any machine that runs MS-DOS, not
// only on IBM-compatible PCs.
#pragma once

#include <cstdint>

namespace dos {

// What AH=2Ah gives: CX the year (1980 to 2099), DH the month (1 to 12), DL the day.
struct Date {
  std::uint16_t year;
  std::uint8_t month;
  std::uint8_t day;
};

// What AH=2Ch gives: CH the hour, CL the minute, DH the second, DL the hundredths.
struct TimeOfDay {
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
  std::uint8_t hundredths;
};

// Milliseconds from the start of 1 January 1980, the first day that DOS dates: a clock that
// goes on across midnight and the end of a month or a year, where the time of day alone would
// go back to 0. Of the years DOS dates (to 2107), every fourth from 1980 is a leap year but
// 2100. Days and seconds fit 32 bits up to 2107.
inline std::uint64_t milliseconds_since_1980(Date date, TimeOfDay time) {
  constexpr std::uint16_t days_before_month[12] = {0,   31,  59,  90,  120, 151,
                                                   181, 212, 243, 273, 304, 334};
  const std::uint32_t years = date.year > 1980 ? date.year - 1980u : 0u;
  const bool leap = years % 4 == 0 && date.year != 2100;
  const unsigned month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  const std::uint32_t days = years * 365 + (years + 3) / 4 - (date.year > 2100 ? 1 : 0) +
                             days_before_month[month - 1] + (month > 2 && leap ? 1 : 0) +
                             (date.day > 0 ? date.day - 1u : 0u);
  const std::uint32_t seconds = ((days * 24 + time.hour) * 60 + time.minute) * 60 + time.second;
  return std::uint64_t{seconds} * 1000 + time.hundredths * 10u;
}

}  // namespace dos
