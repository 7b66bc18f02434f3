/*
 * Converts between AgentDate instants and the fixed-width date-time text. Formatting splits the
 * instant into a calendar day and a time of day and prints them zero-padded, ending in Z. Parsing
 * reads each field at a fixed position with digits() and checks the separators and ranges. It then
 * checks that the calendar date exists and subtracts the zone offset, so the result is always in
 * UTC.
 */
#include "Ploverkit/agent/wire/AgentDate.h"

#include <cstdio>

namespace ploverkit {

namespace {

// Reads exactly `count` decimal digits at `position`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    // Text that ends too early gives no value instead of reading past the end. At most four digits
    // are read, so the value cannot overflow an int.
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t index = position; index < position + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool hasCharacter(std::string_view text, std::size_t position, char expected) {
    return position < text.size() && text[position] == expected;
}

} // namespace

std::string formatAgentDate(AgentDate date) {
    using namespace std::chrono;
    // floor, not truncation, puts an instant before 1970 on the day at or before it, so the time
    // of day stays between 0 and 23:59:59.
    const sys_days day = floor<days>(date);
    const year_month_day calendar{day};
    const hh_mm_ss<seconds> time{date - day};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(calendar.year()), static_cast<unsigned>(calendar.month()),
                  static_cast<unsigned>(calendar.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

std::optional<AgentDate> parseAgentDate(std::string_view text) {
    using namespace std::chrono;
    // yyyy-mm-ddThh:mm:ss followed by Z or ±hh:mm
    const auto yearValue = digits(text, 0, 4);
    const auto monthValue = digits(text, 5, 2);
    const auto dayValue = digits(text, 8, 2);
    const auto hourValue = digits(text, 11, 2);
    const auto minuteValue = digits(text, 14, 2);
    const auto secondValue = digits(text, 17, 2);
    if (!yearValue || !monthValue || !dayValue || !hourValue || !minuteValue || !secondValue ||
        !hasCharacter(text, 4, '-') || !hasCharacter(text, 7, '-') ||
        !hasCharacter(text, 10, 'T') || !hasCharacter(text, 13, ':') ||
        !hasCharacter(text, 16, ':'))
        return std::nullopt;
    // Second 60 is refused, so a leap second gives no value.
    if (*hourValue > 23 || *minuteValue > 59 || *secondValue > 59)
        return std::nullopt;
    const year_month_day calendar{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                                  day{static_cast<unsigned>(*dayValue)}};
    // ok() refuses dates that don't exist, such as month 00, month 13 or 2025-02-30.
    if (!calendar.ok())
        return std::nullopt;

    seconds offset{0};
    // The field checks above prove the text has at least 19 characters. Text of exactly 19 gives
    // an empty zone, which fails the size check below.
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        const auto offsetHours = digits(zone, 1, 2);
        const auto offsetMinutes = digits(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
            !offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offset = hours{*offsetHours} + minutes{*offsetMinutes};
        if (zone[0] == '-')
            offset = -offset;
    }
    // The offset is subtracted to reach UTC: 2025-01-31T09:05:00+02:00 gives 07:05:00Z, and -02:00
    // gives 11:05:00Z.
    return sys_days{calendar} + hours{*hourValue} + minutes{*minuteValue} + seconds{*secondValue} -
           offset;
}

} // namespace ploverkit
