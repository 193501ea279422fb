/*
 * Sends one tagged mail through an SMTP library loaded at run time. A Send object gathers the
 * settings and the template text in the configured language, builds the subject and sender, fills
 * the request, and only then loads the library and hands the request over. It serves a single run:
 * its destructor releases whatever that run had gathered, at whichever step it stopped. Callers
 * get no result, since failures are at most logged.
 */
#include <initializer_list>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/runtime_library.h"
#include "core/internal/sigpipe_guard.h"
#include "services/internal/notify.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "ylib_lock.h"
#include "ylib_proc.h"
#include "zelk_mail.h"
#include "zelk_notify.h"

namespace {

constexpr std::size_t kSubjectMax = 511;
constexpr std::size_t kSenderMax = 127;
// The longest subject whose Base64 form still fits one encoded word of at
// most 511 characters ("=?UTF-8?B?" and "?=" around it).
constexpr std::size_t kEncodableMax = (kSubjectMax - 12) / 4 * 3;

// The longest prefix of text of at most max bytes that ends on a UTF-8
// character boundary.
std::size_t Utf8Prefix(const std::string &text, std::size_t max)
{
    if (text.size() <= max)
        return text.size();
    // text[n] is the first byte left out; if it is a continuation byte, the cut would split a
    // character, so it moves left. For the bytes 61 C3 A9 and a max of 2, text[2] is A9 and
    // text[1] is C3, which gives 1.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void FreeAddresses(ZELKSMTPADDR *node)
{
    while (node != nullptr) {
        ZELKSMTPADDR *next = node->pNext;
        std::free(node->szName);
        std::free(node->szAddr);
        std::free(node);
        node = next;
    }
}

// What the library's own release does, for a request whose library could
// not be loaded: every text and node is a malloc block.
void FreeRequest(ZELKSMTP &request)
{
    if (request.szPass != nullptr)
        explicit_bzero(request.szPass, std::strlen(request.szPass));
    for (char *text : {request.szServer, request.szUser, request.szPass, request.szSubject,
                       request.szBody, request.szHeaders})
        std::free(text);
    FreeAddresses(request.pTo);
    FreeAddresses(request.pFrom);
    // With the pointers cleared, a second release would find nothing to free.
    request = ZELKSMTP{};
}

// Joins the short host name, " - " and the mailfrom value, or a built-in name when that is absent
// or empty. The result is cut to 127 bytes without splitting a character.
std::string SenderName()
{
    char company[512] = {};
    std::string name = ylib::notify::ShortHostName() + " - ";
    if (YLIBCFileGetKeyValue(YLIB_INFO_DEFAULTS_CONF, "mailfrom", company, sizeof company, 0) >
            0 &&
        company[0] != '\0')
        name += company;
    else
        name += "Boxmoor";
    name.resize(Utf8Prefix(name, kSenderMax));
    return name;
}

// Steps of one send in this process; every failure is only logged.
class Send {
public:
    ~Send()
    {
        // Settings passed in by the caller are not freed here, only those Run loaded itself.
        if (ownMail_)
            ZELKMailFree(&mail_);
        // free_ is set only once the library's release function was found; a run that stopped
        // earlier falls back to FreeRequest.
        if (free_ != nullptr)
            free_(&request_);
        else
            FreeRequest(request_);
    }

    void Run(const char *szTag, PYLIBSZHASH *ppshValues, const char *szTo,
             const ZELKMAIL *pMail)
    {
        const ZELKMAIL *settings = pMail;
        if (settings == nullptr) {
            if (ZELKMailGet(&mail_) != 0) {
                YLOG_ERR("Failed to get mail setting.");
                return;
            }
            // Set only after success, because a failed ZELKMailGet has already freed and emptied
            // mail_.
            ownMail_ = true;
            settings = &mail_;
        }
        char lang[8] = {};
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "maillang", lang, sizeof lang, 0) <= 0 ||
            lang[0] == '\0') {
            YLOG_ERR("Failed to get maillang, use enu instead. zelkerr=[0x%04X]",
                     YLIBCErrorGetCode());
            std::strcpy(lang, "enu");
        }
        char subject[kSubjectMax + 1] = {};
        std::string body(4096, '\0');
        if (ZELKMailReadByTagAndConvertEx(lang, szTag, subject, sizeof subject, body.data(),
                                          static_cast<int>(body.size()), ppshValues,
                                          settings->szTemplateDir) != 0) {
            YLOG_ERR("Failed to get mail content.");
            return;
        }
        // The buffer was filled as a C string; this drops the unused zero bytes behind the text.
        body.resize(std::strlen(body.c_str()));
        // Without a server or a first address the run ends with no log line, even when szTo is
        // given. The template has been converted by then, so the caller's hash may have changed
        // although nothing is sent.
        if (settings->szServer == nullptr || settings->szServer[0] == '\0' ||
            settings->szMail1 == nullptr || settings->szMail1[0] == '\0')
            return;

        std::string fullSubject = subject;
        const char *prefix = settings->szSubjectPrefix;
        if (prefix != nullptr && prefix[0] != '\0') {
            // Lengths count bytes. A prefix of 12 and a subject of 500 make 512, so the prefix is
            // left out as a whole, not cut.
            if (std::strlen(prefix) + fullSubject.size() <= kSubjectMax)
                fullSubject = prefix + fullSubject;
            else
                syslog(LOG_NOTICE, "%s:%d subject with prefix is too long (>511 char).",
                       __FILE_NAME__, __LINE__);
        }
        // The limit is 372 bytes: (511 - 12) / 4 gives 124 groups of four characters, each
        // carrying three bytes. The encoded word then has 496 + 12 = 508 characters.
        if (fullSubject.size() > kEncodableMax) {
            syslog(LOG_NOTICE, "%s:%d subject shortened to fit one encoded word.",
                   __FILE_NAME__, __LINE__);
            fullSubject.resize(Utf8Prefix(fullSubject, kEncodableMax));
        }

        const std::string sender = SenderName();
        if (ZELKMailFillSMTPStruct(&request_, settings, sender.c_str(), szTo) != 0) {
            YLOG_ERR("Failed to fill SMTP struct.");
            return;
        }
        // NewNode makes a node even without an address, so the address needs its own check.
        if (request_.pTo == nullptr || request_.pTo->szAddr == nullptr) {
            YLOG_ERR("There is no to email.");
            return;
        }
        if (request_.pFrom == nullptr || request_.pFrom->szAddr == nullptr) {
            YLOG_ERR("There is no from email.");
            return;
        }
        if (!library_.Open(ZELK_SMTP_LIB, RTLD_NOW | RTLD_GLOBAL)) {
            YLOG_ERR("dlopen failed. (%s)\n", library_.Error().c_str());
            return;
        }
        auto send = reinterpret_cast<ZELKSMTP_SEND_FN>(Lookup(ZELK_SMTP_SYM_SEND));
        if (send == nullptr)
            return;
        // From here on the library's own function releases the request, also on the early returns
        // below.
        free_ = reinterpret_cast<ZELKSMTP_FREE_FN>(Lookup(ZELK_SMTP_SYM_FREE));
        if (free_ == nullptr)
            return;
        auto base64 = reinterpret_cast<ZELKSMTP_BASE64_FN>(Lookup(ZELK_SMTP_SYM_BASE64));
        if (base64 == nullptr)
            return;

        char *encoded = base64(fullSubject.c_str(), static_cast<int>(fullSubject.size()));
        if (encoded == nullptr) {
            YLOG_ERR("Failed to do base64 encode on subject.");
            return;
        }
        const std::string word = std::string("=?UTF-8?B?") + encoded + "?=";
        std::free(encoded);
        request_.szSubject = ::strdup(word.c_str());
        request_.szBody = ::strdup(body.c_str());
        request_.szHeaders = ::strdup(ZELK_MAIL_HEADERS);
        // One check for all three is enough: the copies that succeeded already belong to the
        // request and go with it in the destructor.
        if (request_.szSubject == nullptr || request_.szBody == nullptr ||
            request_.szHeaders == nullptr) {
            YLOG_ERR("Failed to malloc the mail.");
            return;
        }
        // The guard has to live across the send: writing to a connection the other end has closed
        // raises SIGPIPE, which by default ends the process.
        const ylib::SigpipeGuard noSigpipe;
        send(&request_, ZELKMailSMTPErrorCallBack);
    }

private:
    void *Lookup(const char *symbol)
    {
        void *address = library_.Symbol(symbol);
        if (address == nullptr)
            YLOG_ERR("dlsym failed. (%s)", library_.ErrorOr(symbol));
        return address;
    }

    ZELKMAIL mail_{};
    bool ownMail_ = false;
    ZELKSMTP request_{};
    // Also tells the destructor which release to use.
    ZELKSMTP_FREE_FN free_ = nullptr;
    // Closed after the destructor's body, which may still call the
    // library's free.
    ylib::RuntimeLibrary library_;
};

} // namespace

void ZELKMailSendMessageEx(const char *szTag, PYLIBSZHASH *ppshValues, const char *szTo,
                           const ZELKMAIL *pMail, void *pContext)
{
    if (szTag == nullptr || szTag[0] == '\0')
        return;
    // Only whether pContext is null matters. With a context the send runs within this call, and
    // the temporary Send has released everything before the return.
    if (pContext != nullptr) {
        Send().Run(szTag, ppshValues, szTo, pMail);
        return;
    }
    // The lambda refers to this call's own parameters, so it must not run on a thread that
    // outlives the call.
    ylib::notify::RunDetached([&] { Send().Run(szTag, ppshValues, szTo, pMail); });
}
