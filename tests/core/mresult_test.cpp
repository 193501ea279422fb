#include <gtest/gtest.h>

#include "ylib_error.h"
#include "ylib_mresult.h"

namespace {

TEST(MResult, GrowthFigures)
{
    // Need 4 x n + 16 bytes; a larger block is the need rounded down to a
    // multiple of 8, plus 8.
    struct Row {
        unsigned n;
        int cbFresh;     // size after Init on a new record
    } rows[] = {{0, 80}, {16, 80}, {17, 88}, {18, 96}, {20, 104}, {21, 104}, {100, 424}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.n);
        PYLIBMRESULT m = YLIBCMResultAlloc();
        ASSERT_EQ(m->cbAlloc, 80);
        m = YLIBCMResultInit(m, r.n, 0x2A00);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->cbAlloc, r.cbFresh);
        EXPECT_EQ(m->nItems, r.n);
        for (unsigned i = 0; i < r.n; ++i)
            EXPECT_EQ(m->coreError[i], 0x2A00);
        YLIBCMResultFree(m);
    }
    // On one record the block only grows; a smaller batch keeps it.
    PYLIBMRESULT m = YLIBCMResultAlloc();
    for (const Row &r : {Row{17, 88}, Row{18, 88}, Row{2, 88}, Row{21, 104}}) {
        m = YLIBCMResultInit(m, r.n, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->cbAlloc, r.cbFresh);
    }
    m = YLIBCMResultExpand(m, 100);
    EXPECT_EQ(m->cbAlloc, 104);
    m = YLIBCMResultExpand(m, 105);
    EXPECT_EQ(m->cbAlloc, 112);
    YLIBCMResultFree(m);
}

TEST(MResult, ItemCodesAndPluginFlag)
{
    PYLIBMRESULT m = YLIBCMResultAlloc();
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCMResultCoreErrorsGet(m), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), 0);
    EXPECT_EQ(YLIBCMResultCoreSuccess(m), 0);
    EXPECT_EQ(YLIBCMResultPluginSuccess(m), 1);

    m = YLIBCMResultInit(m, 3, 0x2A00);
    EXPECT_EQ(YLIBCMResultCoreSuccess(m), 0);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(YLIBCMResultSetCoreError(m, i, 0), 0);
    EXPECT_EQ(YLIBCMResultCoreSuccess(m), 1);
    EXPECT_EQ(YLIBCMResultSetCoreError(m, 3, 0), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCMResultSetCoreError(m, 1, 0x1D00), 0);
    EXPECT_EQ(YLIBCMResultCoreErrorsGet(m)[1], 0x1D00);
    EXPECT_EQ(YLIBCMResultCoreSuccess(m), 0);

    EXPECT_EQ(YLIBCMResultSetPluginError(m), 0);
    EXPECT_EQ(YLIBCMResultPluginSuccess(m), 0);
    m = YLIBCMResultInit(m, 1, 0); // a new batch clears the plug-in failure
    EXPECT_EQ(YLIBCMResultPluginSuccess(m), 1);

    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(YLIBCMResultCoreSuccess(nullptr), 0);
    EXPECT_EQ(YLIBCMResultPluginSuccess(nullptr), 0);
    EXPECT_EQ(YLIBCMResultInit(nullptr, 1, 0), nullptr);

    // A count whose size does not fit is refused, and the record is gone
    // (the caller replaces its pointer by the result).
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCMResultInit(m, 0x40000000u, 0), nullptr);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
}

} // namespace
