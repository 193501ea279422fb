#include <cerrno>
#include <cstring>

#include "services/internal/notify.h"
#include "zelk_mail.h"
#include "zelk_notify.h"

int ZELKMailSubjectContentGet(const char *szPath, char *szSubject, int cbSubject, char *szBody,
                              int cbBody)
{
    using namespace ylib::notify;
    if (szPath == nullptr || szSubject == nullptr || szBody == nullptr || cbSubject <= 0 ||
        cbBody <= 0) {
        NLOG_ERR("Bad parameter.");
        return -1;
    }
    std::string text, why;
    ReadEnd end{};
    if (!ReadWholeOrWhy(szPath, text, end, why)) {
        if (end == ReadEnd::Short)
            ZELKMailSMTPErrorCallBack("Yee....Read mail failed. Size was not match.");
        NLOG_ERR("%s", why.c_str());
        return -1;
    }
    szSubject[0] = '\0';
    szBody[0] = '\0';
    const std::size_t subjectAt = text.find("Subject:");
    const std::size_t lineEnd =
        subjectAt == std::string::npos ? std::string::npos : text.find('\n', subjectAt);
    if (lineEnd == std::string::npos) {
        NLOG_ERR("Bad email format.\n%s", text.c_str());
        return -1;
    }
    // The subject keeps the blank after the colon.
    CopyOut(std::string_view(text).substr(subjectAt + 8, lineEnd - subjectAt - 8), szSubject,
            cbSubject);
    std::size_t bodyAt = lineEnd + 1;
    while (bodyAt < text.size() && std::strchr("\n\r ", text[bodyAt]) != nullptr)
        ++bodyAt;
    // Text in front of the category (or subject) line stays in front of the
    // body; the category and subject lines and the blank lines after them go.
    const std::size_t categoryAt = text.find("Category:");
    const std::size_t headAt = categoryAt != std::string::npos ? categoryAt : subjectAt;
    const std::string body = text.substr(0, headAt) + text.substr(bodyAt);
    CopyOut(body, szBody, cbBody);
    return 0;
}
