#include "updater/internal/user_message.h"

#include "updt_report.h"
#include "ylib_file.h"

namespace updt {

int SetUserMessage(const char *szText)
{
    // Written as a configuration key, not through the locked writer: the
    // readers of this file parse it as key="value" text.
    return YLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, szText, UPDT_MESSAGE_FORMAT);
}

} // namespace updt
