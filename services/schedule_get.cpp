/*
 * Looks up the crontab line of a command and turns its fields into a ZELKSCHEDULE. The line is
 * split into words, the minute and hours are parsed, and the structure is written only after the
 * last check that can fail, so an error leaves the caller's copy untouched. The result is 1 when
 * it was filled, 0 when no job matches and -1 on error.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/crontab.h"
#include "services/internal/line_edit.h"
#include "zelk_schedule.h"

namespace {

// Longest hour and weekday field the reader takes.
constexpr std::size_t kScheduleFieldMax = 19;

// The whole word as a decimal number.
bool WholeNumber(std::string_view word, int *value)
{
    // strtol needs a terminated string, which a string_view does not promise.
    const std::string text(word);
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    // An end pointer short of the terminator means trailing text, so "5x" is refused, and so is
    // "*". The bounds keep the cast to int from losing anything.
    if (text.empty() || *end != '\0' || errno != 0 || n < -1000000 || n > 1000000)
        return false;
    *value = static_cast<int>(n);
    return true;
}

// Builds a mask with bit 0 for day 0 up to bit 6 for day 6: "1,3,5" gives 2 + 8 + 32 = 42.
int WeekdayMask(const std::string &field)
{
    if (field == "*")
        return ZELK_SCHEDULE_EVERY_DAY;
    int mask = 0;
    std::size_t start = 0;
    // After the last item comma equals size(), so start becomes size() + 1 and the loop ends.
    while (start <= field.size()) {
        std::size_t comma = field.find(',', start);
        if (comma == std::string::npos)
            comma = field.size();
        const std::string item = field.substr(start, comma - start);
        start = comma + 1;
        if (item.empty())
            continue;
        // atoi, as the line was always read: "1-5" counts as 1. A negative
        // number is taken as a large one.
        const unsigned day = static_cast<unsigned>(std::atoi(item.c_str()));
        if (day <= 6)
            mask |= 1 << day;
        else if (day > 7)
            syslog(LOG_ERR, "%s(%d): wday field exceeded. : %d", "ZELKScheduleGet", __LINE__,
                   static_cast<int>(day));
    }
    return mask;
}

} // namespace

int ZELKScheduleGet(const char *szCommand, PZELKSCHEDULE pSchedule)
{
    if (szCommand == nullptr || pSchedule == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string line;
    const int found = ylib::crontab::FindJob(szCommand, &line);
    if (found < 0) {
        syslog(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab", __func__, __LINE__);
        return -1;
    }
    // No matching job is not a failure: the caller gets 0, with the error code set to tell why.
    if (found == 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return 0;
    }
    const std::string_view text = ylib::lines::Text(line);
    const std::vector<std::string_view> words = ylib::crontab::Words(text);
    // minute, hours, day, month, weekdays, user, command...
    if (words.size() < 7 || words[0][0] == '@' || words[1].size() > kScheduleFieldMax ||
        words[4].size() > kScheduleFieldMax) {
        syslog(LOG_ERR, "%s(%d): wday or hours field from /etc/crontab is empty ", __func__,
               __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    int minute = 0;
    if (!WholeNumber(words[0], &minute)) {
        syslog(LOG_ERR, "%s(%d): minute field format error. : %.*s", __func__, __LINE__,
               static_cast<int>(words[0].size()), words[0].data());
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string hours(words[1]);
    int first = 0;
    int last = 0;
    int step = 0;
    if (hours.find('-') != std::string::npos && hours.find('/') != std::string::npos) {
        char tail = '\0';
        // The %c must find nothing: a result of 4 means that text follows the step, and less than
        // 3 that a number is missing.
        if (std::sscanf(hours.c_str(), "%d-%d/%d%c", &first, &last, &step, &tail) != 3) {
            syslog(LOG_ERR, "%s(%d): hour field format error. : %s", __func__, __LINE__,
                   hours.c_str());
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
    } else if (hours.size() > 2 || !WholeNumber(hours, &first)) {
        syslog(LOG_ERR, "%s(%d): hour field format error. : %s", __func__, __LINE__,
               hours.c_str());
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    } else {
        // A single hour keeps step at 0, which stands for one run a day below.
        last = first;
    }
    if (first < 0 || first > 23 || last < 0 || last > 23 || step < 0 || step > 23) {
        syslog(LOG_ERR, "%s(%d): hour field exceeded. : ", __func__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // The first word of the command only: the job's program.
    const std::string_view program = words[6];
    // The size must stay below the buffer's, to leave room for the terminator written at the end.
    if (program.size() >= sizeof(pSchedule->szCommand)) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    pSchedule->weekdayMask = WeekdayMask(std::string(words[4]));
    pSchedule->firstHour = first;
    pSchedule->lastHour = last;
    pSchedule->hourStep = step;
    pSchedule->minute = minute;
    // "8-20/4" gives (20 - 8) / 4 + 1 = 4 runs, at 8, 12, 16 and 20. The test for 0 also keeps a
    // single hour from dividing by zero.
    pSchedule->runsPerDay = step == 0 ? 1 : (last - first) / step + 1;
    std::memcpy(pSchedule->szCommand, program.data(), program.size());
    pSchedule->szCommand[program.size()] = '\0';
    return 1;
}
