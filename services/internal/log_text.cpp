#include "services/internal/log_text.h"

#include <charconv>
#include <climits>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_log.h"

namespace ylib::eventlog {

namespace {

// Adds one section of the texts file to the cache; false when the section is
// missing or cannot be read.
bool LoadEventSection(TextCache &cache, const std::string &file,
                      const char *section)
{
    ylib::ErrorStateKeeper keep;
    ylib::SzHashPtr pairs(YLIBCSzHashAlloc(2048));
    if (pairs == nullptr) {
        syslog(LOG_ERR, "malloc event hash failed");
        return false;
    }
    const int n = ylib::WithBlockAddress(
        pairs, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(file.c_str(), section, pp); });
    if (n <= 0 || pairs == nullptr)
        return false;
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (keys == nullptr || ylib::WithBlockAddress(keys, [&](YLIBSZLIST **pp) {
                               return YLIBCSzHashEnumKey(pairs.get(), pp);
                           }) < 0)
        return false;
    for (int i = 0; keys != nullptr && i < keys->nItem; ++i) {
        const char *key = YLIBCSzListGet(keys.get(), i);
        const char *value = key != nullptr ? YLIBCSzHashGetValue(pairs.get(), key) : nullptr;
        if (value != nullptr)
            cache.texts[key] = value;
    }
    return true;
}


// The text of a record's field as printf's "%s" of it shows: up to its
// first NUL.
std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// CR, LF and TAB of [from, to) of text become blanks, as BlankControls
// makes them in a text of its own.
void BlankRange(std::string &text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (text[i] == '\r' || text[i] == '\n' || text[i] == '\t')
            text[i] = ' ';
}

void AppendBlanked(std::string &out, std::string_view text)
{
    const std::size_t at = out.size();
    out.append(text);
    BlankRange(out, at, out.size());
}

void PutTwoDigits(char *at, unsigned n)
{
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
}

// The line the export writes for a record whose event has no text.
void LogMissingText(const RecordView &record, const char *lang)
{
    const std::string source(record.source);
    std::string args[4];
    for (int i = 0; i < 4; ++i)
        args[i] = std::string(record.args[i]);
    char id[16];
    std::snprintf(id, sizeof id, "%lX", static_cast<unsigned long>(record.eventId));
    syslog(LOG_ERR,
           "Can not get the log szEvent id = %s, szLang = %s, szArg1 = [%s], szArg2 = [%s], "
           "szArg3 = [%s], szArg4 = [%s], szSource = %s",
           id, lang, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
           source.c_str());
}

}  // namespace

TextCache &EventTexts()
{
    static TextCache cache;
    return cache;
}

const std::string *EventTemplate(uint32_t eventId, const char *lang)
{
    char key[16];
    char section[16];
    std::snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(eventId));
    std::snprintf(section, sizeof section, "%lX",
                  static_cast<unsigned long>(eventId & 0xFFF00000u));
    TextCache &cache = EventTexts();
    if (cache.filled && cache.lang != lang)
        ZELKLogEventTextCacheFree();
    cache.filled = true;
    cache.lang = lang;
    auto found = cache.texts.find(key);
    if (found == cache.texts.end()) {
        const std::string file = TextsFile(lang);
        if (!LoadEventSection(cache, file, section)) {
            syslog(LOG_ERR, "section %s not found in %s", section, file.c_str());
            return nullptr;
        }
        found = cache.texts.find(key);
        if (found == cache.texts.end()) {
            // Later look-ups of the id fail without reading the file again.
            cache.texts.emplace(key, std::string());
            syslog(LOG_ERR, "event %s not found in %s", key, section);
            return nullptr;
        }
    }
    return found->second.empty() ? nullptr : &found->second;
}

void AppendEventText(std::string &out, std::string_view text, const std::string_view args[4])
{
    const std::size_t base = out.size();
    out.append(text);
    for (int i = 0; i < 4; ++i) {
        if (args[i].empty())
            continue;
        const char placeholder[3] = {'@', static_cast<char>('1' + i), '\0'};
        const std::size_t at = out.find(placeholder, base);
        if (at == std::string::npos)
            continue;
        out.replace(at, 2, args[i]);
        BlankRange(out, at, at + args[i].size());
    }
}

const std::string &LineTexts::Level(uint16_t level)
{
    const unsigned low = level & 0xFFu;
    if (!levelKnown_[low]) {
        level_[low] = ZELKLogLevelText(static_cast<int>(low), lang_);
        levelKnown_[low] = true;
    }
    return level_[low];
}

void LineTexts::KeepDay(long long t, const struct tm &tm)
{
    dayKnown_ = false;
    const long long start = t - (tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec);
    // A day found uneven is not probed again at each of its records.
    if (unevenKnown_ && start == unevenStart_)
        return;
    unevenKnown_ = true;
    unevenStart_ = start;
    // The day's last second and the next midnight must fit a time_t.
    if (tm.tm_sec > 59 || start + 86400 > static_cast<long long>(std::numeric_limits<time_t>::max()) ||
        start < static_cast<long long>(std::numeric_limits<time_t>::min()))
        return;
    struct tm at[3] {};
    const long long probes[3] = {start, start + 86399, start + 86400};
    for (int i = 0; i < 3; ++i) {
        const time_t p = static_cast<time_t>(probes[i]);
        if (localtime_r(&p, &at[i]) == nullptr)
            return;
    }
    const bool sameDay = at[0].tm_year == tm.tm_year && at[0].tm_yday == tm.tm_yday &&
                         at[1].tm_year == tm.tm_year && at[1].tm_yday == tm.tm_yday;
    const bool fromMidnight = at[0].tm_hour == 0 && at[0].tm_min == 0 && at[0].tm_sec == 0;
    const bool toMidnight = at[1].tm_hour == 23 && at[1].tm_min == 59 && at[1].tm_sec == 59 &&
                            at[2].tm_hour == 0 && at[2].tm_min == 0 && at[2].tm_sec == 0;
    // A change of offset within the day (summer time) shows in either.
    if (!sameDay || !fromMidnight || !toMidnight || at[0].tm_gmtoff != at[1].tm_gmtoff)
        return;
    char date[64];
    if (std::strftime(date, sizeof date, "%Y/%m/%d ", &tm) == 0)
        return;
    date_ = date;
    dayStart_ = start;
    dayKnown_ = true;
    unevenKnown_ = false;
}

const std::string &LineTexts::Time(uint32_t t)
{
    if (timeKnown_ && t == lastTime_)
        return time_;
    lastTime_ = t;
    timeKnown_ = true;
    const time_t tt = static_cast<time_t>(t);
    const long long at = tt;
    if (dayKnown_ && at >= dayStart_ && at < dayStart_ + 86400) {
        const auto secs = static_cast<unsigned>(at - dayStart_);
        // The kept day's text stays; only its clock is written over.
        if (!timeInDay_) {
            time_ = date_;
            time_ += "00:00:00";
            timeInDay_ = true;
        }
        char *clock = time_.data() + date_.size();
        PutTwoDigits(clock, secs / 3600);
        PutTwoDigits(clock + 3, secs / 60 % 60);
        PutTwoDigits(clock + 6, secs % 60);
        return time_;
    }
    timeInDay_ = false;
    // As ZELKLogTimeStr formats it; the day it falls in is kept for the
    // records after it.
    struct tm tm {};
    char text[101] = "";
    if (localtime_r(&tt, &tm) != nullptr) {
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
        KeepDay(at, tm);
    }
    time_ = text;
    return time_;
}

void LinePrinter::Print(const RecordView &record)
{
    const std::string *text = nullptr;
    if (langValid_) {
        auto known = events_.find(record.eventId);
        if (known != events_.end()) {
            text = known->second;
        } else {
            text = EventTemplate(record.eventId, lang_);
            // Only a text found is kept: a missing one is asked (and logged)
            // again at each of its records, as the single printer does.
            if (text != nullptr)
                events_.emplace(record.eventId, text);
        }
    }
    if (text == nullptr) {
        LogMissingText(record, lang_);
        return;
    }
    std::string_view args[4];
    for (int i = 0; i < 4; ++i)
        args[i] = UpToNul(record.args[i]);
    line_.clear();
    // The level as "%d" writes it, without a format's cost per record.
    char level[8];
    char *const end = std::to_chars(level, level + sizeof level, record.level).ptr;
    line_.append(level, end);
    line_ += '\t';
    line_.append(texts_.Level(record.level));
    line_ += '\t';
    line_.append(texts_.Time(record.time));
    line_ += '\t';
    AppendBlanked(line_, UpToNul(record.source));
    line_ += '\t';
    AppendBlanked(line_, UpToNul(record.user));
    line_ += '\t';
    AppendEventText(line_, *text, args);
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

}  // namespace ylib::eventlog
