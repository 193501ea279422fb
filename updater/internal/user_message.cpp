#include "updater/internal/user_message.h"

#include <fcntl.h>

#include "core/internal/shared_folder.h"
#include "updater/internal/terminal_report.h"
#include "updt_report.h"
#include "ylib_file.h"

namespace updt {

int SetUserMessage(const char *szText)
{
    // Written as a configuration key, not through the locked writer: the
    // readers of this file parse it as key="value" text. The file lies in
    // /tmp: the configuration writer refuses one that is not ours, so
    // anything else there (another user's text, a link) is first replaced
    // by a file of ours, and the message always reaches the user.
    // A person at a terminal reads the same sentence there.
    TellTerminal(szText);
    if (!ylib::shared::OpenOwnForWrite(UPDT_MESSAGE_FILE, O_WRONLY, 0644).Valid())
        return -1;
    return YLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, szText, UPDT_MESSAGE_FORMAT);
}

} // namespace updt
