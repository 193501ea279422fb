/*
 * Fills an SMTP request from the mail settings, a sender name and an optional recipient, giving
 * the request malloc copies of the texts. Values with line breaks are turned down before anything
 * is copied. After a later failure the request stays partly filled, and releasing it is left to
 * the caller.
 */
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/notify.h"
#include "zelk_mail.h"

namespace {

bool Given(const char *text)
{
    return text != nullptr && *text != '\0';
}

bool Unsafe(const char *text)
{
    return text != nullptr && ylib::notify::HasLineBreak(text);
}

// A malloc copy of text (nullptr stays nullptr); false when memory ran out.
bool CopyInto(char *&field, const char *text)
{
    if (text == nullptr)
        return true;
    field = ::strdup(text);
    return field != nullptr;
}

ZELKSMTPADDR *NewNode(const char *addr)
{
    // The node is zeroed, so szName and pNext start out null. A null addr still gives a node, one
    // without an address.
    auto *node = static_cast<ZELKSMTPADDR *>(std::calloc(1, sizeof(ZELKSMTPADDR)));
    if (node != nullptr && addr != nullptr && !CopyInto(node->szAddr, addr)) {
        std::free(node);
        return nullptr;
    }
    return node;
}

} // namespace

int ZELKMailFillSMTPStruct(ZELKSMTP *pSmtp, const ZELKMAIL *pMail, const char *szSenderName,
                           const char *szTo)
{
    if (pSmtp == nullptr || pMail == nullptr || szSenderName == nullptr) {
        NLOG_ERR("Bad parameter.");
        return -1;
    }
    if (!Given(pMail->szServer)) {
        NLOG_ERR("SMTP server can't be empty.");
        return -1;
    }
    // A line break in any of these would end a header line or an SMTP
    // command early and start one of the sender's choosing.
    if (Unsafe(pMail->szServer) || Unsafe(pMail->szMail1) || Unsafe(pMail->szMail2) ||
        Unsafe(szTo) || Unsafe(szSenderName)) {
        NLOG_ERR("A mail address, the server or the sender name holds a line break.");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Fields are overwritten without being freed, so pSmtp has to come in empty.
    if (!CopyInto(pSmtp->szServer, pMail->szServer))
        return -1;
    pSmtp->port = pMail->port;
    pSmtp->blAuth = pMail->blAuth;
    pSmtp->blSSL = pMail->blSSL;
    if (pMail->blAuth == 1 &&
        (!CopyInto(pSmtp->szUser, pMail->szUser) || !CopyInto(pSmtp->szPass, pMail->szPass)))
        return -1;

    // Each side falls back to the other's address: with szMail1 empty and szTo "a@b", the mail
    // goes from a@b to a@b.
    const char *fromAddr = Given(pMail->szMail1) ? pMail->szMail1 : Given(szTo) ? szTo : nullptr;
    pSmtp->pFrom = NewNode(fromAddr);
    if (pSmtp->pFrom == nullptr || !CopyInto(pSmtp->pFrom->szName, szSenderName)) {
        NLOG_ERR("Failed to malloc pFrom.");
        return -1;
    }
    const char *toAddr = Given(szTo) ? szTo : Given(pMail->szMail1) ? pMail->szMail1 : nullptr;
    pSmtp->pTo = NewNode(toAddr);
    if (pSmtp->pTo == nullptr) {
        NLOG_ERR("Failed to malloc pTo.");
        return -1;
    }
    // Only without an explicit szTo does the second address join in. It goes to the front: szMail1
    // "a" and szMail2 "b" give the list b, a.
    if (!Given(szTo) && Given(pMail->szMail1) && Given(pMail->szMail2)) {
        ZELKSMTPADDR *second = NewNode(pMail->szMail2);
        if (second == nullptr) {
            NLOG_ERR("Failed to calloc().");
            return -1;
        }
        second->pNext = pSmtp->pTo;
        pSmtp->pTo = second;
    }
    return 0;
}
