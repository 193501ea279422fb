// The event-text cache of the process and the export line of one record,
// shared by the single-record printer and the whole-log export.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/internal/owned_containers.h"
#include "services/internal/log_ring.h"

namespace ylib::eventlog {

// Filled one section of a texts file at a time; it answers only the
// language it was filled for and is dropped when another is asked.
struct TextCache {
    bool filled = false;
    std::unordered_map<std::string, std::string> texts;
    std::string lang;
};
TextCache &EventTexts();

// The text of an event in a valid language, its placeholders unfilled,
// loaded into the cache with its section when it is not there yet; nullptr
// (logged) when the section or the event is missing, or the text is empty.
// The text stays where it is until the cache is dropped.
const std::string *EventTemplate(uint32_t eventId, const char *lang);

// Appends text to out with "@1" to "@4" filled in order, each the first
// such placeholder left by then, by its argument with CR, LF and TAB
// blanked; an empty argument leaves its placeholder standing.
void AppendEventText(std::string &out, std::string_view text, const std::string_view args[4]);

// Level and time texts that one export looks up once each, not once per
// record: the level texts come from a file and a time text from the zone
// rules, asked once per local day.
class LineTexts {
public:
    explicit LineTexts(const char *lang) : lang_(lang) {}
    const std::string &Level(uint16_t level);
    const std::string &Time(uint32_t t);

private:
    // Whether the local day that holds t runs its 86 400 seconds at one
    // offset from midnight to midnight; then its date prefix is kept.
    void KeepDay(long long t, const struct tm &tm);

    const char *lang_;
    std::string level_[256];
    bool levelKnown_[256] = {};
    uint32_t lastTime_ = 0;
    bool timeKnown_ = false;
    std::string time_;
    bool timeInDay_ = false;  // time_ holds the kept day's date and a clock
    bool dayKnown_ = false;
    long long dayStart_ = 0;  // the time of the kept day's midnight
    std::string date_;        // its "%Y/%m/%d " text
    bool unevenKnown_ = false;
    long long unevenStart_ = 0;  // the midnight of the last day not kept
};

// Prints the export line of each record given (nothing, with a log line,
// when its event has no text in the language): the texts of each event are
// looked up once, each line is built in one buffer.
class LinePrinter {
public:
    LinePrinter(FILE *out, const char *lang) : out_(out), lang_(lang), texts_(lang) {}
    void Print(const RecordView &record);

private:
    FILE *out_;
    const char *lang_;
    bool langValid_ = ValidLanguage(lang_);
    // An event's text and where its placeholders stand, found once per
    // export: the first "@1" to "@4" (npos for none), and whether the text
    // holds "@@", where a filled argument could complete a placeholder.
    struct Event {
        const std::string *text;
        std::size_t at[4];
        bool doubleAt;
    };
    // The line of a record whose event text is known, written to out_.
    void PrintLine(const RecordView &record, const Event &event);

    LineTexts texts_;
    std::unordered_map<uint32_t, Event> events_;
    std::vector<char> line_;  // grown to the longest line, never shrunk
    std::string filled_;      // an event text filled by the search
};

}  // namespace ylib::eventlog
