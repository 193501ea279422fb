// Notification templates: finding a tag's section, the three readers, the
// standard placeholders with the external address, the one-pass fill and
// the readers' temporary files.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/support/fixtures/services.h"
#include "testing/support/root/fixture.h"
#include "testing/support/root/net_link.h"
#include "ylib_hash.h"
#include "zelk_notify.h"

namespace {

using namespace ylib_testing;

// Reads notification templates through the mail, SMS and plain readers and compares subjects,
// bodies and return codes. A test writes the template and any settings it needs, then calls
// mailRead, smsRead or ZELKSysNotifyGetNotificationContent. The mail and SMS readers fill
// placeholders, using the caller's hash if one is given; the plain reader returns the text as it
// stands. The fixture writes two configuration files before a test, which the test may replace,
// and afterwards looks in /tmp for temporary files left behind.
const std::string kEnu = std::string(ZELK_NOTIFY_TEXTS_DIR) + "enu/mails";

struct MailTexts {
    int rc;
    std::string subject, body;
};

// The buffers start zeroed, so a failed read that writes nothing gives empty strings, as the rows
// with -1 expect. A null folder means the standard location.
MailTexts mailRead(const char *lang, const char *tag, PYLIBSZHASH *values = nullptr,
              const char *folder = nullptr)
{
    char subject[512] = {}, body[4096] = {};
    const int rc = ZELKMailReadByTagAndConvertEx(lang, tag, subject, sizeof subject, body,
                                                 sizeof body, values, folder);
    return {rc, subject, body};
}

struct SmsTexts {
    int rc;
    std::string text;
};

SmsTexts smsRead(const char *lang, const char *tag, const char *sep, PYLIBSZHASH *values = nullptr,
            const char *folder = nullptr)
{
    char text[1024] = {};
    const int rc = ZELKSmsReadByTagAndConvert(lang, tag, sep, text, sizeof text, values, folder);
    return {rc, text};
}

// Names in /tmp that a reader's temporary file would have.
std::vector<std::string> leftovers()
{
    std::vector<std::string> found;
    DIR *dir = opendir("/tmp");
    while (dir != nullptr) {
        dirent *e = readdir(dir);
        if (e == nullptr)
            break;
        const std::string name = e->d_name;
        // rfind with position 0 matches at the start of the name only, so it works as a prefix
        // test.
        if (name.rfind("tempmail", 0) == 0 || name.rfind("tempSMS", 0) == 0)
            found.push_back(name);
    }
    if (dir != nullptr)
        closedir(dir);
    return found;
}

// The leftover check sits in TearDown so that it covers failed reads and successful ones alike. A
// test that puts its own files under those name prefixes must remove them first.
class NotifyTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile("/etc/zelkinfo.conf", "admin_port=5001\n");
        writeFile("/etc.defaults/zelkinfo.conf", "mailfrom=Acme Storage\n");
    }
    void TearDown() override { EXPECT_EQ(leftovers(), std::vector<std::string>{}); }
};

// One template file read by all three readers.
TEST_F(NotifyTemplate, SectionsAndTheThreeReaders)
{
    // A header needs its closing bracket: the first "[no closing bracket" line opens no section,
    // and the lone "[" inside DiskFull is body text. The real section of that name comes last,
    // which proves that the search goes on past the incomplete line.
    writeFile(kEnu, "[Other]\n"
                    "Subject: not this one\n"
                    "[no closing bracket\n"
                    "[DiskFull]\n"
                    "Category: Storage\n"
                    "Subject: Disk full on %HOSTNAME%   \n"
                    "\n"
                    "Volume one is full.\n"
                    "[\n"
                    "last line\n"
                    "[Next]\n"
                    "Subject: next\n"
                    "[Before]\n"
                    "Early words\n"
                    "Subject: Late subject\n"
                    "Body\n"
                    "[Bare]\n"
                    "only body\n"
                    "[no closing bracket]\n"
                    "Subject: found after the skipped line\n");
    const std::string host = hostName();
    struct Row {
        const char *tag;
        int rc;
        std::string mailSubject, mailBody, plainSubject, plainBody;
    };
    // The two readers treat the same section differently. For DiskFull the mail reader keeps the
    // blank after "Subject:", drops the category line and the empty line, and fills in the host;
    // the plain reader drops the blank and keeps the empty line. For Before, the mail body
    // includes the words ahead of the subject and the plain body starts after it. Tags are
    // compared with case.
    const Row rows[] = {
        {"DiskFull", 0, " Disk full on " + host, "Volume one is full.\n[\nlast line\n",
         "Disk full on %HOSTNAME%", "\nVolume one is full.\n[\nlast line\n"},
        {"Before", 0, " Late subject", "Early words\nBody\n", "Late subject", "Body\n"},
        {"no closing bracket", 0, " found after the skipped line", "",
         "found after the skipped line", ""},
        {"Missing", -1, "", "", "", ""},
        {"diskfull", -1, "", "", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.tag);
        const MailTexts m = mailRead("enu", r.tag);
        EXPECT_EQ(m.rc, r.rc);
        EXPECT_EQ(m.subject, r.mailSubject);
        EXPECT_EQ(m.body, r.mailBody);
        char subject[4096] = {}, body[4096] = {};
        EXPECT_EQ(ZELKSysNotifyGetNotificationContent(kEnu.c_str(), r.tag, subject,
                                                      sizeof subject, body, sizeof body),
                  r.rc);
        EXPECT_EQ(subject, r.plainSubject);
        EXPECT_EQ(body, r.plainBody);
    }
    // A section without a subject line: found, the buffers untouched; the
    // mail reader has no subject to give.
    char subject[16] = "keep", body[16] = "keep";
    EXPECT_EQ(ZELKSysNotifyGetNotificationContent(kEnu.c_str(), "Bare", subject, sizeof subject,
                                                  body, sizeof body),
              0);
    EXPECT_STREQ(subject, "keep");
    EXPECT_STREQ(body, "keep");
    EXPECT_EQ(mailRead("enu", "Bare").rc, -1);
}

TEST_F(NotifyTemplate, LocationsByLanguageAndFolder)
{
    writeFile(kEnu, "[T]\nSubject: english text\n\nbody\n");
    writeFile(std::string(ZELK_NOTIFY_TEXTS_DIR) + "ger/mails", "[T]\nSubject: deutsch\n\nx\n");
    writeFile(std::string(ZELK_NOTIFY_CUSTOM_DIR) + "mails", "[T]\nSubject: customized\n\nx\n");
    writeFile("/opt/tpl/ger/mails", "[T]\nSubject: other folder\n\nx\n");
    writeFile("/opt/tpl/enu/mails", "[T]\nSubject: other folder enu\n\nx\n");
    struct Row {
        const char *lang;
        const char *folder;
        int mailRc;
        const char *mailSubject;
        int smsRc;
        const char *smsText;
    };
    // The mail reader follows the language, while the SMS reader takes the enu texts whatever the
    // language, so "fre" fails for mail and works for SMS. "../enu" would lead outside the
    // language folders and back into enu if joined to the path, and is refused. The custom folder
    // holds its file directly, with no language part; another folder such as /opt/tpl/ gets one.
    const Row rows[] = {
        {"ger", nullptr, 0, " deutsch", 0, "english_text"},
        {"enu", nullptr, 0, " english text", 0, "english_text"},
        {"fre", nullptr, -1, "", 0, "english_text"}, // no folder of its own
        {"../enu", nullptr, -1, "", 0, "english_text"},
        {"ger", ZELK_NOTIFY_CUSTOM_DIR, 0, " customized", 0, "customized"},
        {"fre", ZELK_NOTIFY_CUSTOM_DIR, 0, " customized", 0, "customized"},
        {"ger", "/opt/tpl/", 0, " other folder", 0, "other_folder_enu"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + (r.folder ? r.folder : "standard"));
        const MailTexts m = mailRead(r.lang, "T", nullptr, r.folder);
        EXPECT_EQ(m.rc, r.mailRc);
        EXPECT_EQ(m.subject, r.mailSubject);
        const SmsTexts s = smsRead(r.lang, "T", "_", nullptr, r.folder);
        EXPECT_EQ(s.rc, r.smsRc);
        EXPECT_EQ(s.text, r.smsText);
    }
}

TEST_F(NotifyTemplate, PlaceholdersAreFilledOnceWithTheStandardValues)
{
    ylib_testing::addVeth({.name = "eth0", .carrier = true, .address = "192.0.2.10/24"});
    writeFile(kEnu, "[P]\n"
                    "Subject: %CUSTOM% on %HOSTNAME%\n"
                    "\n"
                    "by %COMPANY_NAME% at %IP_ADDR% / %HTTP_URL% %%CUSTOM%%\n"
                    "date %DATE% %TIME%\n");
    PYLIBSZHASH values = YLIBCSzHashAlloc(512);
    ASSERT_NE(values, nullptr);
    // Values that hold other placeholders stay as they are.
    ASSERT_GE(YLIBCSzHashSetValue(&values, "%CUSTOM%", "%DATE% and %IP_ADDR%"), 0);
    // The standard values overwrite the caller's: this name is replaced by the real host name, in
    // the text and in the hash.
    ASSERT_GE(YLIBCSzHashSetValue(&values, "%HOSTNAME%", "callers-name"), 0);
    const MailTexts m = mailRead("enu", "P", &values);
    ASSERT_EQ(m.rc, 0);
    const std::string host = hostName();
    EXPECT_EQ(m.subject, " %DATE% and %IP_ADDR% on " + host);
    // Date and time are taken from the hash the reader filled, not from the clock, so a second
    // passing in between cannot break the comparison. The assertion on rc comes first because a
    // std::string must not be built from a null value.
    const std::string date = YLIBCSzHashGetValue(values, "%DATE%");
    const std::string time = YLIBCSzHashGetValue(values, "%TIME%");
    EXPECT_EQ(m.body, "by Acme Storage at 192.0.2.10 / http://192.0.2.10:5001/ "
                      "%%DATE% and %IP_ADDR%%\ndate " +
                          date + " " + time + "\n");
    EXPECT_EQ(date.size(), 10u) << date;
    EXPECT_EQ(time.size(), 8u) << time;
    // The caller's hash comes back holding the standard values.
    EXPECT_STREQ(YLIBCSzHashGetValue(values, "%HOSTNAME%"), host.c_str());
    EXPECT_STREQ(YLIBCSzHashGetValue(values, "%COMPANY_NAME%"), "Acme Storage");

    // The SMS reader: fixed port, no external address, pieces encoded.
    const SmsTexts s = smsRead("enu", "P", "+", &values);
    EXPECT_EQ(s.rc, 0);
    // The separator is placed after the fill: the blanks inside the value of %CUSTOM% have become
    // plus signs too. A percent sign is encoded as %25, so %DATE% arrives as %25DATE%25. Just the
    // subject goes into the text.
    EXPECT_EQ(s.text, "%25DATE%25+and+%25IP_ADDR%25+on+" + host);
    YLIBCSzHashFree(values);
}

TEST_F(NotifyTemplate, CompanyNameAndExternalAddress)
{
    // The brackets and the bar mark where the values begin and end, so an empty name or address
    // shows in the comparison.
    writeFile(kEnu, "[U]\nSubject: s\n\nby [%COMPANY_NAME%] %HTTP_URL%|\n");
    const ylib_testing::StandinProgram ddns(ZELK_DDNS_INFO_TOOL,
                                            "echo nas.ddns.example; echo second line\n");
    struct Row {
        const char *what;
        std::string info;
        std::string defaults; // empty: the defaults file is missing
        std::string body;
    };
    // The external address brings its own leading comma, even with no interface address before it.
    // Its port is external_port_nxo_http, else admin_port, else 5000, as the second, third and
    // fourth rows show. A defaults file with an empty or absent mailfrom gives an empty company
    // name, but a missing file gives a built-in name.
    const Row rows[] = {
        {"no external address, no interface", "", "mailfrom=Acme\n", "by [Acme] |\n"},
        {"external host and port", "external_host_ip=host.example\nexternal_port_nxo_http=8080\n",
         "mailfrom=\n", "by [] , http://host.example:8080/|\n"},
        {"the admin port stands in for the external one",
         "external_host_ip=host.example\nadmin_port=5005\n", "other=1\n",
         "by [] , http://host.example:5005/|\n"},
        {"dynamic DNS asks the tool for the host", "ddns_update=YES\n", "mailfrom=Acme\n",
         "by [Acme] , http://nas.ddns.example:5000/|\n"},
        {"an unreadable company name", "", "", "by [Box Moor] |\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        writeFile("/etc/zelkinfo.conf", r.info);
        unlink("/etc.defaults/zelkinfo.conf");
        if (!r.defaults.empty())
            writeFile("/etc.defaults/zelkinfo.conf", r.defaults);
        const MailTexts m = mailRead("enu", "U");
        EXPECT_EQ(m.rc, 0);
        EXPECT_EQ(m.body, r.body);
    }
    ASSERT_FALSE(ddns.calls().empty());
    EXPECT_EQ(ddns.calls().front().args, std::vector<std::string>{"--get-hostname"});

    // The function leaves the line end in the buffer. The address in the dynamic DNS row has none,
    // so it is cut off before the host goes into the address.
    char buf[64] = {};
    EXPECT_EQ(ZELKDdnsHostnameGet(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "nas.ddns.example\n") << "the tool's first line, as it comes";
    EXPECT_EQ(ZELKDdnsHostnameGet(nullptr, 8), -1);
}

TEST_F(NotifyTemplate, TemporaryFilesAreMkstempFilesRemovedOnEveryPath)
{
    writeFile(kEnu, "[T]\nSubject: x\n\nbody\n");
    // A link planted at the old fixed names leads nowhere the reader writes.
    for (const char *stem : {"/tmp/tempmail.", "/tmp/tempSMS."}) {
        const std::string name = stem + std::to_string(getpid());
        // The link's target does not exist, so a write through it would create /etc/victim, which
        // is what the later access check looks for.
        ASSERT_EQ(symlink("/etc/victim", name.c_str()), 0);
    }
    EXPECT_EQ(mailRead("enu", "T").rc, 0);
    EXPECT_EQ(mailRead("enu", "Missing").rc, -1);
    EXPECT_EQ(smsRead("enu", "T", "+").rc, 0);
    EXPECT_EQ(smsRead("enu", "Missing", "+").rc, -1);
    EXPECT_NE(access("/etc/victim", F_OK), 0);
    // These links carry the prefixes that leftovers() looks for, so they must go before TearDown
    // runs.
    for (const char *stem : {"/tmp/tempmail.", "/tmp/tempSMS."})
        unlink((stem + std::to_string(getpid())).c_str());
}

// The cut is made in the caller's buffer, hence arrays and not string literals. Blanks inside the
// text stay. The two functions differ on null: TrimTail returns 0, ZELKMailTrimTail returns -1.
TEST(NotifyTrim, TrimTailCutsBlanksAndLineEnds)
{
    char text[] = "value \t\r\n \n";
    EXPECT_EQ(TrimTail(text), 0);
    EXPECT_STREQ(text, "value");
    char inner[] = "a b";
    EXPECT_EQ(ZELKMailTrimTail(inner), 0);
    EXPECT_STREQ(inner, "a b");
    EXPECT_EQ(ZELKMailTrimTail(nullptr), -1);
    EXPECT_EQ(TrimTail(nullptr), 0);
}

} // namespace
