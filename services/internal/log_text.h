// The event-text cache of the process and the export line of one record,
// shared by the single-record printer and the whole-log export.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>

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

// Level and time texts that one export looks up once each, not once per
// record: the level texts come from a file and a time text from the zone
// rules.
class LineTexts {
public:
    explicit LineTexts(const char *lang) : lang_(lang) {}
    const std::string &Level(uint16_t level);
    const std::string &Time(uint32_t t);

private:
    const char *lang_;
    std::string level_[256];
    bool levelKnown_[256] = {};
    uint32_t lastTime_ = 0;
    bool timeKnown_ = false;
    std::string time_;
};

// Prints the export line of a record (nothing, with a log line, when its
// event has no text in the language).
void PrintRecordLine(FILE *out, const RecordView &record, const char *lang, LineTexts &texts);

}  // namespace ylib::eventlog
