/*
 * Sets up kill sweeps of account changes and times them. sweepOf() joins the change with the
 * folders to compare, the masking of their state, the checker queries and a follow-up that creates
 * a user; runTimed() hands the result to runSweep(), which runs each change in a child process.
 * runClearing() builds on both, adding file removals to the kill points. Masking touches only the
 * state being compared, so the folders themselves are set back with their real contents.
 */
#include "testing/support/sweeps/account_sweep.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "testing/support/root/fixture.h"
#include "ylib_mresult.h"
#include "zelk_user.h"

namespace ylib_testing {

namespace {

// Each line's field (0 first) replaced by the text, where the line has it
// and the test accepts the field.
std::string mask_field(const std::string &text, char sep, size_t field,
                       const std::function<bool(const std::string &)> &masked,
                       const std::string &by)
{
    // With ':' and field 1, "erin:$1$ab:19000" has its field start at 5 and stop at 10, and
    // becomes "erin:<salted>:19000".
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(at, end - at);
        size_t start = 0;
        // A line with too few separators leaves start at npos and is copied unchanged.
        for (size_t i = 0; i < field && start != std::string::npos; ++i) {
            start = line.find(sep, start);
            if (start != std::string::npos)
                ++start;
        }
        if (start != std::string::npos) {
            const size_t stop = line.find(sep, start);
            const size_t len = stop == std::string::npos ? std::string::npos : stop - start;
            if (masked(line.substr(start, len)))
                line.replace(start, len, by);
        }
        out += line;
        // The last line gets a newline only if it had one, so a missing final newline still shows
        // as a difference.
        if (nl != std::string::npos)
            out += '\n';
        at = end + 1;
    }
    return out;
}

std::string outcome(const RunResult &r)
{
    return "status " + std::to_string(r.status) + "\n" + r.out;
}

}  // namespace

std::vector<std::string> folders()
{
    return {"/etc", "/usr/zelk/etc", "/var/services/homes", "/tmp"};
}

State comparable(State state)
{
    for (auto it = state.begin(); it != state.end();) {
        if (it->first.rfind("/tmp/.db.", 0) == 0)
            it = state.erase(it);
        else
            ++it;
    }
    // Only a field with the expected prefix is masked: a locked or empty password in one run
    // against a hash in the other is still reported.
    const auto salted = [](const std::string &f) { return f.rfind("$1$", 0) == 0; };
    const auto stamp = [](const std::string &f) { return f.rfind("LCT-", 0) == 0; };
    // The temporary files are masked but kept in the state, so one left behind by a killed run
    // still counts as a difference.
    for (const char *path : {"/etc/shadow", "/etc/shadow.tmp"})
        if (auto it = state.find(path); it != state.end())
            it->second.body = mask_field(it->second.body, ':', 1, salted, "<salted>");
    for (const char *path :
         {"/usr/zelk/etc/private/smbpasswd", "/usr/zelk/etc/private/smbpasswd.tmp"})
        if (auto it = state.find(path); it != state.end())
            it->second.body = mask_field(it->second.body, ':', 5, stamp, "LCT-<stamp>");
    return state;
}

std::vector<std::function<std::string()>> queries(bool samba)
{
    std::vector<std::function<std::string()>> all = {
        [] { return outcome(run({"pwck", "-r", "/etc/passwd", "/etc/shadow"})); },
        [] {
            // Outside the swept folders, so the check itself changes none.
            std::string group = readFile("/etc/group");
            // Without any newline, npos + 1 wraps to 0 and nothing is erased.
            if (group.rfind("#$", 0) == 0)
                group.erase(0, group.find('\n') + 1);
            // The result is not checked, as the folder already exists from the second run of this
            // query on.
            mkdir("/run/account_sweep", 0700);
            writeFile("/run/account_sweep/group", group);
            return outcome(run({"grpck", "-r", "/run/account_sweep/group"}));
        },
    };
    if (samba)
        all.push_back([] { return outcome(run({"testparm", "-s", "/usr/zelk/etc/smb.conf"})); });
    return all;
}

namespace {

int create_erin()
{
    // The null old name pairs with the one new user. The sweep drops the status returned here, so
    // a failed creation shows only through the folders and queries compared afterwards.
    PZELKUSER erin = nullptr;
    if (ZELKUserAlloc(&erin, "erin", "pw", UINT32_MAX, UINT32_MAX, nullptr, nullptr, nullptr, -1,
                      0, nullptr) != 0)
        return 2;
    const char *old[] = {nullptr};
    PYLIBMRESULT res = YLIBCMResultAlloc();
    const int r = ZELKUserSetMulti(old, &erin, 1, &res);
    YLIBCMResultFree(res);
    ZELKUserFree(erin);
    return r == 0 ? 0 : 1;
}

}  // namespace

Sweep sweepOf(std::function<int()> change, bool samba)
{
    Sweep sweep;
    sweep.folders = folders();
    sweep.operation = std::move(change);
    sweep.followUp = create_erin;
    // Replaces the default of 0, which would demand that every retry succeed.
    sweep.retryStatus = std::nullopt;
    sweep.comparable = comparable;
    sweep.queries = queries(samba);
    sweep.maxPoints = defaultMaxPoints();
    return sweep;
}

Result runTimed(const Sweep &sweep)
{
    // The steady clock keeps the time right even if a change sets the system clock.
    const auto start = std::chrono::steady_clock::now();
    const Result r = runSweep(sweep);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("kill sweep: %u of %u points in %lld ms\n", r.points, r.counted,
                static_cast<long long>(took.count()));
    return r;
}

Result runClearing(std::function<int()> change, std::function<int()> retry)
{
    auto sweep = sweepOf(std::move(change), false);
    // An empty retry makes runSweep() repeat the change itself.
    sweep.retry = std::move(retry);
    // Added to the default kinds, not in place of them.
    sweep.kinds.push_back({.call = "unlink"});
    return runTimed(sweep);
}

}  // namespace ylib_testing
