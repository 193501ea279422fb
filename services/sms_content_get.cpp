#include <cerrno>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKSmsContentGet(const char *szPath, char *szText, int cbText)
{
    using namespace ylib::notify;
    if (szPath == nullptr || szText == nullptr || cbText <= 0) {
        YLOG_ERR("Bad parameter.");
        return -1;
    }
    std::string text;
    long long size = 0, got = 0;
    switch (ReadWhole(szPath, text, size, got)) {
    case ReadEnd::Ok:
        break;
    case ReadEnd::OpenFailed:
        YLOG_ERR("Failed to open %s. (%s)", szPath, std::strerror(errno));
        return -1;
    case ReadEnd::StatFailed:
        YLOG_ERR("Failed to stat file. (%s)", std::strerror(errno));
        return -1;
    case ReadEnd::NoMemory:
        YLOG_ERR("Failed to malloc(%lld).", size + 1);
        return -1;
    case ReadEnd::Short:
        YLOG_ERR("read file failed. (%d) != (%lld)", static_cast<int>(got), size);
        return -1;
    }
    // A cut text would be another message, and a cut "%XX" no URL at all.
    if (text.size() > static_cast<std::size_t>(cbText - 1)) {
        YLOG_ERR("The SMS text is longer than %d characters.", cbText - 1);
        return -1;
    }
    CopyOut(text, szText, cbText);
    return 0;
}
