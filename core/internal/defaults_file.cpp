#include "core/internal/defaults_file.h"

#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/internal/error_keep.h"
#include "core/internal/file_stamp.h"
#include "core/internal/firmware_steady.h"
#include "core/internal/log.h"
#include "ylib_file.h"
#include "ylib_info.h"

namespace ylib::info {

namespace {

// One read as YLIBCFileGetKeyValue gave it: the result, the value and the
// code it left (0 when it left none).
struct Answer {
    std::string key;
    int cb = 0;
    int rc = 0;
    std::string value;
    int code = 0;
};

class Answers {
public:
    // An answer for the file as it stands now; the stamp, seen again, also
    // holds for the rest of the steady scope in force (0: none).
    bool Known(const char *szKey, int cb, const FileStamp &now, unsigned steady, Answer &answer)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!(stamp_ == now))
            return false;
        if (steady != 0)
            steadyIn_ = steady;
        return Find(szKey, cb, answer);
    }
    // An answer for the file as it was last seen in this steady scope,
    // without looking at it again.
    bool KnownSteady(const char *szKey, int cb, unsigned steady, Answer &answer)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return steady != 0 && steadyIn_ == steady && Find(szKey, cb, answer);
    }
    void Keep(const FileStamp &stamp, unsigned steady, Answer answer)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!(stamp_ == stamp)) {
            answers_.clear();
            stamp_ = stamp;
        }
        steadyIn_ = steady;
        answers_.push_back(std::move(answer));
    }

private:
    bool Find(const char *szKey, int cb, Answer &answer) const
    {
        for (const Answer &a : answers_)
            if (a.cb == cb && a.key == szKey) {
                answer = a;
                return true;
            }
        return false;
    }

    std::mutex lock_;
    FileStamp stamp_;
    unsigned steadyIn_ = 0;
    std::vector<Answer> answers_;
};

Answers gAnswers;

int Give(const Answer &a, char *szValue, int cbValue)
{
    if (a.code != 0)
        YLIB_SET_ERR(a.code);
    if (a.rc > 0 && szValue != nullptr && cbValue > 0)
        std::memcpy(szValue, a.value.c_str(), a.value.size() + 1);
    return a.rc;
}

}  // namespace

int DefaultsKeyValue(const char *szKey, char *szValue, int cbValue)
{
    if (szKey == nullptr || (szValue == nullptr && cbValue != 0))
        return YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, szKey, szValue, cbValue, 0);
    const unsigned steady = FirmwareSteady::Current();
    Answer answer;
    if (gAnswers.KnownSteady(szKey, cbValue, steady, answer))
        return Give(answer, szValue, cbValue);
    struct timespec lookStart {};
    struct stat before {};
    const bool stamped =
        FileStamp::Now(lookStart) && stat(YLIB_INFO_DEFAULTS_CONF, &before) == 0;
    const FileStamp stamp = FileStamp::Of(before);
    if (stamped && gAnswers.Known(szKey, cbValue, stamp, steady, answer))
        return Give(answer, szValue, cbValue);

    // The code the read leaves, if any, is kept with its answer; a read
    // that leaves none leaves the caller's state as it was.
    {
        ErrorStateKeeper keep;
        YLIBCErrorSetCode(0);
        answer.rc = YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, szKey, szValue, cbValue, 0);
        answer.code = YLIBCErrorGetCode();
        if (answer.code != 0)
            keep.Forget();
    }
    answer.key = szKey;
    answer.cb = cbValue;
    if (answer.rc > 0 && szValue != nullptr)
        answer.value = szValue;
    const int rc = answer.rc;
    // Kept only when the file was the same before and after the read, and
    // last changed before the look began (a change within the file-system
    // clock's tick of the look could keep the stamp). A failed read is
    // never kept.
    struct stat after {};
    if (stamped && answer.rc >= 0 && stat(YLIB_INFO_DEFAULTS_CONF, &after) == 0 &&
        FileStamp::Of(after) == stamp && stamp.EarlierThan(lookStart))
        gAnswers.Keep(stamp, steady, std::move(answer));
    return rc;
}

}  // namespace ylib::info
