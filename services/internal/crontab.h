// What the crontab operations share: the job-line rule, the line's fields
// and the reload of the cron daemon.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zelk_schedule.h"

namespace ylib::crontab {

// The command field of a crontab line: what follows the five time fields
// and the user ("@word user command" lines: the word and the user); empty
// for comments, settings and lines with fewer fields.
std::string_view CommandField(std::string_view text);

// The line is the job of command: its command field equals the command or
// begins with it followed by a blank.
bool IsJobOf(std::string_view text, std::string_view command);

// The first job line of the command in "/etc/crontab": 1 with *line, 0
// none, -1 when the crontab cannot be read.
int FindJob(std::string_view command, std::string *line);

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view text);

// The writers' check of a record: a weekday among bits 0 to 6, hours 0-23
// with the last not before the first, a step 0-23, a minute 0-59, and a
// terminated command that is not empty and holds no CR or LF. false (logged
// with the caller's name, 0x0D00 set) otherwise.
bool CheckSchedule(const ZELKSCHEDULE &schedule, const char *caller);
// The same for a caller's record pointer; a NULL one fails too (logged).
bool CheckSchedule(const ZELKSCHEDULE *schedule, const char *caller);

// The record's crontab line, without a newline.
std::string ScheduleLine(const ZELKSCHEDULE &schedule);

// SIGHUP to the daemon of "/var/run/crond.pid" when that is a regular file;
// nothing without it. false (logged) when the pid file names no process
// that could be signalled.
bool ReloadCrond();

} // namespace ylib::crontab
