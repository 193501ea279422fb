#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "services/internal/bkp_work.h"

char *ZELKBkpTmpDirCreate(void)
{
    const std::string path = std::string(ZELK_BKP_TMP_DIR) + "/" + std::to_string(getpid());
    char *text = strdup(path.c_str());
    if (text == nullptr) {
        BKP_LOG("Out of memory.");
        return nullptr;
    }
    // The work folder lies in "/tmp/backup" only once that is a folder of
    // ours that nobody else can write.
    if (!ylib::backup::EnsureTmpDir() || ZELKBkpPrepareDir(text) != 0) {
        BKP_LOG("ZELKBkpPrepareDir() %s failed.", text);
        std::free(text);
        return nullptr;
    }
    return text;
}
