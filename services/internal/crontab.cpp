/*
 * Picks the command out of crontab lines, builds such lines from schedule records and signals the
 * cron daemon. CommandField cuts a line down to its command, IsJobOf compares that with a wanted
 * command, and FindJob applies the test to the crontab line by line. ScheduleLine goes the other
 * way and checks nothing itself, so a record has to pass CheckSchedule first. The views handed out
 * point into the caller's text and last no longer than it does.
 */
#include "services/internal/crontab.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/line_edit.h"
#include "ylib_proc.h"
#include "zelk_schedule.h"

namespace ylib::crontab {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Skips one word and the blanks after it.
std::string_view SkipWord(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && !IsBlank(text[i]))
        ++i;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

std::string_view SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

} // namespace

// Blanks are dropped before each word is cut, so runs of them and trailing ones yield no empty
// words, and a blank line gives an empty vector.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    text = SkipBlanks(text);
    while (!text.empty()) {
        std::size_t n = 0;
        while (n < text.size() && !IsBlank(text[n]))
            ++n;
        words.push_back(text.substr(0, n));
        text = SkipBlanks(text.substr(n));
    }
    return words;
}

// Drops the leading words one at a time: "0 3 * * * root /bin/x -v" loses six and leaves "/bin/x
// -v", while "@daily root /bin/x" loses two.
std::string_view CommandField(std::string_view text)
{
    text = SkipBlanks(text);
    if (text.empty() || text[0] == '#' || text[0] == ';')
        return {};
    // A setting ("SHELL=/bin/sh", "MAILTO=root") is no job.
    const std::size_t eq = text.find('=');
    // The equals sign counts only within the first word: "0 3 * * * root A=1 /bin/x" has a blank
    // before it and stays a job.
    const std::size_t blank = text.find_first_of(" \t");
    if (eq != std::string_view::npos && (blank == std::string_view::npos || eq < blank))
        return {};
    const int fields = text[0] == '@' ? 2 : 6;
    for (int i = 0; i < fields; ++i) {
        const std::string_view rest = SkipWord(text);
        // The words before the command must all be there, blanks after each.
        if (rest.empty() || rest.size() == text.size())
            return {};
        text = rest;
    }
    // Trailing blanks are not part of the command.
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An empty command is refused because an empty prefix would match every line. The blank after the
// prefix keeps "/bin/a" from matching "/bin/ab", while "/bin/a -v" still matches.
bool IsJobOf(std::string_view text, std::string_view command)
{
    if (command.empty())
        return false;
    const std::string_view field = CommandField(text);
    if (field.substr(0, command.size()) != command)
        return false;
    return field.size() == command.size() || IsBlank(field[command.size()]);
}

int FindJob(std::string_view command, std::string *line)
{
    return lines::FindFirst(
        ZELK_CRONTAB, [command](std::string_view text) { return IsJobOf(text, command); }, line);
}

bool CheckSchedule(const ZELKSCHEDULE &s, const char *caller)
{
    // A length equal to the array size means that no terminator was found; the search for CR and
    // LF then stays within the array too.
    const std::size_t cmdLen = ::strnlen(s.szCommand, sizeof(s.szCommand));
    const bool commandOk = cmdLen > 0 && cmdLen < sizeof(s.szCommand) &&
                           std::string_view(s.szCommand, cmdLen).find_first_of("\r\n") ==
                               std::string_view::npos;
    // Only bits 0 to 6 count as weekdays, so a mask with nothing but higher bits fails.
    if ((s.weekdayMask & 0x7F) != 0 && s.firstHour >= 0 && s.firstHour <= 23 &&
        s.lastHour >= s.firstHour && s.lastHour <= 23 && s.hourStep >= 0 && s.hourStep <= 23 &&
        s.minute >= 0 && s.minute <= 59 && commandOk)
        return true;
    YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
    syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%.*s", caller, __LINE__,
           s.firstHour, s.minute, s.hourStep, s.lastHour, static_cast<int>(cmdLen), s.szCommand);
    return false;
}

bool CheckSchedule(const ZELKSCHEDULE *schedule, const char *caller)
{
    if (schedule == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        syslog(LOG_ERR, "%s(%d): PZELKSCHEDULE is NULL", caller, __LINE__);
        return false;
    }
    return CheckSchedule(*schedule, caller);
}

// Minute 30, hours 8 to 20, step 4 and mask 0x2A (bits 1, 3 and 5) give the fields 30, 8-20/4, *,
// *, 1,3,5 and root, then the command, parted by tabs.
std::string ScheduleLine(const ZELKSCHEDULE &s)
{
    std::string days;
    if (s.weekdayMask == ZELK_SCHEDULE_EVERY_DAY) {
        days = "*";
    } else {
        for (int day = 0; day <= 6; ++day) {
            if (s.weekdayMask & (1 << day)) {
                if (!days.empty())
                    days += ',';
                days += std::to_string(day);
            }
        }
    }
    std::string hours = std::to_string(s.firstHour);
    // With a step of 0 or equal first and last hours, the job runs at the first hour alone and the
    // last hour is not written.
    if (s.hourStep != 0 && s.firstHour != s.lastHour)
        hours += "-" + std::to_string(s.lastHour) + "/" + std::to_string(s.hourStep);
    return std::to_string(s.minute) + "\t" + hours + "\t*\t*\t" + days + "\troot\t" + s.szCommand;
}

bool ReloadCrond()
{
    struct stat st {};
    // A missing pid file counts as success: there is no daemon to signal.
    if (::stat(ZELK_CROND_PID, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    if (YLIBCProcSignalByPidFile(ZELK_CROND_PID, SIGHUP) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
        return false;
    }
    return true;
}

} // namespace ylib::crontab
