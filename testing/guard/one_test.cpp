// Linked into every test program. Two rules, both before the first test:
//  - Outside the throw-away root (sandbox_run) a test program runs only the
//    cases of its suites that touch no file, device or process of the
//    system (kRootFreeSuites, from tests/CMakeLists.txt): the board run
//    starts those under qemu-ppc. Any other case chosen refuses the whole
//    run; a program without such suites refuses before main, as the plain
//    programs' guard does (root_guard.cpp). Listing the cases is allowed.
//  - A run of more than one test refuses. Each test expects the fresh root
//    that ctest gives it (sandbox_run once per test); two in one root meet
//    each other's files, locks and stand-in state and fail for no fault of
//    the code.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/guard/root_check.h"

namespace ylib_testing {
// The suites of this program that need no root, separated by ':'; defined
// by the program's generated source.
extern const char kRootFreeSuites[];
} // namespace ylib_testing

namespace {

bool rootFree(const char *suite)
{
    const std::string list = std::string(":") + ylib_testing::kRootFreeSuites + ":";
    return *suite && list.find(std::string(":") + suite + ":") != std::string::npos;
}

class GuardTestRun : public testing::EmptyTestEventListener {
public:
    explicit GuardTestRun(bool insideRoot) : insideRoot_(insideRoot) {}

private:
    void OnTestProgramStart(const testing::UnitTest &unit) override
    {
        if (!insideRoot_)
            for (int i = 0; i < unit.total_test_suite_count(); ++i) {
                const testing::TestSuite &suite = *unit.GetTestSuite(i);
                if (suite.test_to_run_count() > 0 && !rootFree(suite.name()))
                    ylib_testing::RefuseOutsideRoot((std::string("the cases of ") + suite.name()).c_str());
            }
        if (unit.test_to_run_count() <= 1)
            return;
        char self[4096] = {0};
        if (readlink("/proc/self/exe", self, sizeof self - 1) < 0)
            std::strcpy(self, "this test program");
        // The module is the program's name without "_tests": its label in ctest.
        std::string module = std::strrchr(self, '/') ? std::strrchr(self, '/') + 1 : self;
        if (const size_t at = module.rfind("_tests"); at != std::string::npos)
            module.resize(at);
        std::fprintf(stderr,
                     "%s: %d tests chosen, but it runs one test per throw-away root.\n"
                     "All of them: ctest --test-dir <build folder> -L %s\n"
                     "One: testing/sandbox_run -- %s --gtest_filter=Suite.Case\n",
                     self, unit.test_to_run_count(), module.c_str(), self);
        std::fflush(stderr);
        _exit(2);
    }

    const bool insideRoot_;
};

// Before main: gtest_main's InitGoogleTest keeps listeners appended earlier.
const bool gListening = [] {
    const bool inside = ylib_testing::InsideThrowAwayRoot();
    if (!inside && !*ylib_testing::kRootFreeSuites)
        ylib_testing::RefuseOutsideRoot("");
    testing::UnitTest::GetInstance()->listeners().Append(new GuardTestRun(inside));
    return true;
}();

} // namespace
