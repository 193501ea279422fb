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
    std::string text, why;
    ReadEnd end{};
    if (!ReadWholeOrWhy(szPath, text, end, why)) {
        YLOG_ERR("%s", why.c_str());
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
