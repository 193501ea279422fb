#include "services/internal/log_text.h"

#include <cstdlib>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_log.h"

namespace ylib::eventlog {

TextCache &EventTexts()
{
    static TextCache cache;
    return cache;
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

const std::string &LineTexts::Time(uint32_t t)
{
    if (!timeKnown_ || t != lastTime_) {
        time_ = ZELKLogTimeStr(static_cast<time_t>(t));
        lastTime_ = t;
        timeKnown_ = true;
    }
    return time_;
}

void PrintRecordLine(FILE *out, const RecordView &record, const char *lang, LineTexts &texts)
{
    // The texts as zero-terminated strings, for the text look-up and printf.
    std::string source(record.source);
    std::string user(record.user);
    std::string args[4];
    for (int i = 0; i < 4; ++i)
        args[i] = std::string(record.args[i]);
    char id[16];
    std::snprintf(id, sizeof id, "%lX", static_cast<unsigned long>(record.eventId));
    char *text = ZELKLogEventTextGet(record.eventId, lang, args[0].c_str(), args[1].c_str(),
                                     args[2].c_str(), args[3].c_str());
    if (text == nullptr || *text == '\0') {
        syslog(LOG_ERR,
               "Can not get the log szEvent id = %s, szLang = %s, szArg1 = [%s], szArg2 = [%s], "
               "szArg3 = [%s], szArg4 = [%s], szSource = %s",
               id, lang, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
               source.c_str());
        std::free(text);
        return;
    }
    BlankControls(source);
    BlankControls(user);
    std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\n", record.level, texts.Level(record.level).c_str(),
                 texts.Time(record.time).c_str(), source.c_str(), user.c_str(), text);
    std::free(text);
}

}  // namespace ylib::eventlog
