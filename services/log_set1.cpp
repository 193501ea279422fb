#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

namespace {

// The limit of this write: when the configuration file is missing it is made
// and the class's default holds; else the class's key, when present, holds
// and the file is first brought within it.
bool LimitOfWrite(int logClass, const ylib::eventlog::ClassInfo &info, int64_t &limit)
{
    struct stat st {};
    if (stat(ZELK_LOG_CONF, &st) != 0) {
        if (ZELKLogConfCreate() != 0)
            return false;
        limit = info.defaultLimit;
        ZELKLogChangeSize(limit, logClass);
        return true;
    }
    if (logClass == ZELK_LOG_CLASS_CONN || logClass >= ZELK_LOG_CLASS_BKP)
        syslog(LOG_INFO, "ZELK : log file %s opened", ZELK_LOG_CONF);
    const std::optional<std::string> value =
        ylib::eventlog::ConfValue(std::string(info.prefix) + "logfilesize_MAX");
    if (!value) {
        limit = info.defaultLimit;
        return true;
    }
    limit = std::strtoll(value->c_str(), nullptr, 10);
    // A limit that cannot hold one record refuses the write below; shortening
    // the file to it first would only throw the whole log away.
    if (limit >= ZELK_LOG_HEADER_SIZE + ZELK_LOG_RECORD_HEAD + ZELK_LOG_MARKER_SIZE)
        ZELKLogChangeSize(limit, logClass);
    return true;
}

}  // namespace

extern "C" int ZELKLogSet1(int logClass, int level, uint32_t eventId, const char *szArg1,
                           const char *szArg2, const char *szArg3, const char *szArg4)
{
    if (logClass < 1 || logClass > 8) {
        syslog(LOG_ERR, "logclass error!");
        return -1;
    }
    const ylib::eventlog::ClassInfo *info = ylib::eventlog::WriteClass(logClass);
    if (info == nullptr)
        return -1;
    int64_t limit = 0;
    if (!LimitOfWrite(logClass, *info, limit))
        return -1;
    const std::string path = ylib::eventlog::ClassFile(*info);

    const char *args[4] = {szArg1, szArg2, szArg3, szArg4};
    for (const char *&arg : args) {
        if (arg == nullptr)
            arg = "";
        else if (*arg == '\0')
            arg = " ";
    }
    if (ZELKLogRecordWrite(path.c_str(), limit, level, eventId, args[0], args[1], args[2],
                           args[3]) != 0)
        return -1;

    if (!BlZELKLogIsRemoteSyslogEnabled())
        return 0;
    char *text = ZELKLogEventTextGet(eventId, "enu", args[0], args[1], args[2], args[3]);
    if (text == nullptr) {
        YLOG_ERR("Fail to convert event key.");
        return -1;
    }
    const int sent = ZELKLogSyslogSend(logClass, level, text);
    std::free(text);
    if (sent != 0) {
        YLOG_ERR("Fail to send syslog to remote server.");
        return -1;
    }
    return 0;
}
