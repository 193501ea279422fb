// Linked into every test program beside the root guard: a run of more than
// one test refuses before the first. Each test expects the fresh root that
// ctest gives it (sandbox_run once per test); two in one root meet each
// other's files, locks and stand-in state and fail for no fault of the code.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class OneTestPerRoot : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest &unit) override
    {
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
};

// Before main: gtest_main's InitGoogleTest keeps listeners appended earlier.
const bool gListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new OneTestPerRoot);
    return true;
}();

} // namespace
