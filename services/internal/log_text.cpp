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
    if (langValid_) {
        auto known = events_.find(record.eventId);
        if (known == events_.end()) {
            const std::string *text = EventTemplate(record.eventId, lang_);
            // Only a text found is kept: a missing one is asked (and logged)
            // again at each of its records, as the single printer does.
            if (text != nullptr) {
                Event event{text, {}, text->find("@@") != std::string::npos};
                for (int i = 0; i < 4; ++i) {
                    const char placeholder[3] = {'@', static_cast<char>('1' + i), '\0'};
                    event.at[i] = text->find(placeholder);
                }
                known = events_.emplace(record.eventId, event).first;
            }
        }
        if (known != events_.end()) {
            PrintLine(record, known->second);
            return;
        }
    }
    LogMissingText(record, lang_);
}

namespace {

char *Put(char *at, std::string_view text)
{
    // An empty view may hold no address, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *PutBlanked(char *at, std::string_view text)
{
    for (const char c : text)
        *at++ = c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    return at;
}

}  // namespace

void LinePrinter::PrintLine(const RecordView &record, const Event &event)
{
    std::string_view args[4];
    std::size_t argBytes = 0;
    // Filled where the text stands, each placeholder at its first place,
    // unless an argument holds an "@" (it could hold a later placeholder,
    // or complete one with the text) or the text holds "@@": then by the
    // search of AppendEventText, placeholder after placeholder.
    bool byPlace = !event.doubleAt;
    for (int i = 0; i < 4; ++i) {
        args[i] = UpToNul(record.args[i]);
        argBytes += args[i].size();
        byPlace = byPlace && args[i].find('@') == std::string_view::npos;
    }
    const std::string &text = *event.text;
    if (!byPlace) {
        filled_.clear();
        AppendEventText(filled_, text, args);
    }
    const std::string_view source = UpToNul(record.source);
    const std::string_view user = UpToNul(record.user);
    const std::string &level = texts_.Level(record.level);
    const std::string &time = texts_.Time(record.time);
    const std::size_t most = 8 + level.size() + time.size() + source.size() + user.size() +
                             (byPlace ? text.size() + argBytes : filled_.size()) + 6;
    if (line_.size() < most)
        line_.resize(most);
    char *at = line_.data();
    // The level as "%d" writes it, without a format's cost per record.
    at = std::to_chars(at, at + 8, record.level).ptr;
    *at++ = '\t';
    at = Put(at, level);
    *at++ = '\t';
    at = Put(at, time);
    *at++ = '\t';
    at = PutBlanked(at, source);
    *at++ = '\t';
    at = PutBlanked(at, user);
    *at++ = '\t';
    if (byPlace) {
        // The placeholders filled, in the order they stand in the text.
        int order[4];
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            if (event.at[i] == std::string::npos || args[i].empty())
                continue;
            int k = n++;
            for (; k > 0 && event.at[order[k - 1]] > event.at[i]; --k)
                order[k] = order[k - 1];
            order[k] = i;
        }
        std::size_t from = 0;
        for (int k = 0; k < n; ++k) {
            const int i = order[k];
            at = Put(at, std::string_view(text).substr(from, event.at[i] - from));
            at = PutBlanked(at, args[i]);
            from = event.at[i] + 2;
        }
        at = Put(at, std::string_view(text).substr(from));
    } else {
        at = Put(at, filled_);
    }
    *at++ = '\n';
    std::fwrite(line_.data(), 1, static_cast<std::size_t>(at - line_.data()), out_);
}

}  // namespace ylib::eventlog
