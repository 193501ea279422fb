/*
 * Drives the YLIBCSzList functions and compares results, contents and error codes with expected
 * ones. Sequences of calls are tables of Step rows that RunSteps plays on one list, so a row
 * depends on what the rows above it left behind. Block growth, strings taken from the list itself
 * and the union of two lists have tests of their own. Contents are compared through listItems,
 * which shows a gap as "<gap>" and so apart from an empty string, and ExpectConsistent checks the
 * bytes inside the block. Calls that can enlarge the block take the address of the list pointer,
 * because the block may move.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/compare/list_items.h"
#include "ylib_error.h"
#include "ylib_list.h"

namespace {

// The byte accounting every operation must keep.
void ExpectConsistent(const YLIBSZLIST *l)
{
    // The pointer slots grow up behind the header while the texts grow down towards them from the
    // end of the block. The free bytes are therefore the distance from the header to pLowest, less
    // one slot per item: with 8-byte slots, 3 items take 24 bytes off it.
    const char *base = reinterpret_cast<const char *>(l);
    EXPECT_EQ(l->cbFree, (l->pLowest - base) - YLIB_SZLIST_HEADER_SIZE - l->nItem * (long)sizeof(char *));
    // The last byte of the block is the NUL that gaps share as their text. An operation that wrote
    // over it would change what each gap reads as.
    EXPECT_EQ(l->pEmpty, base + l->cbAlloc - 1);
    EXPECT_EQ(*l->pEmpty, '\0');
}

enum class Op { Push, PushFront, Insert, Find, CaseFind, Remove, Set, Sort, Get };

// One call and what it must give. idx is the index for Insert, Set, Remove and Get but the sort
// mode for Sort; the other operations do not read it.
struct Step {
    Op op;
    int idx;
    const char *sz;
    int want;                       // result (index, count); for Remove/Get 0 = a string, -1 = NULL
    const char *wantText;           // Remove/Get: the string returned
    int wantCode;                   // error code after a failure (0: not checked)
    std::vector<std::string> after; // empty: not checked
};

// Plays the rows in order on one list that starts empty and already in the given mode. A failed
// EXPECT lets the later rows run, while a failed ASSERT ends the sequence.
void RunSteps(const char *name, int mode, const std::vector<Step> &steps)
{
    SCOPED_TRACE(name);
    PYLIBSZLIST l = YLIBCSzListAlloc(0);
    ASSERT_NE(l, nullptr);
    // Nothing is ordered yet; the mode set here decides how the later calls place their strings.
    YLIBCSzListSort(l, mode);
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        // Cleared for each step, so that a code checked below comes from this call and not from an
        // earlier one.
        YLIBCErrorSetCode(0);
        int got = 0;
        const char *text = nullptr;
        switch (s.op) {
        case Op::Push: got = YLIBCSzListPush(&l, s.sz); break;
        case Op::PushFront: got = YLIBCSzListPushFront(&l, s.sz); break;
        case Op::Insert: got = YLIBCSzListInsert(&l, s.idx, s.sz); break;
        case Op::Find: got = YLIBCSzListFind(l, s.sz); break;
        case Op::CaseFind: got = YLIBCSzListCaseFind(l, s.sz); break;
        case Op::Set: got = YLIBCSzListSet(&l, s.idx, s.sz); break;
        // The outcome is read from sortMode, which after a refused mode must still show the old
        // one, as with mode 7 in the byte order table.
        case Op::Sort: YLIBCSzListSort(l, s.idx); got = l->sortMode; break;
        case Op::Remove: text = YLIBCSzListRemove(l, s.idx); got = text ? 0 : -1; break;
        case Op::Get: text = YLIBCSzListGet(l, s.idx); got = text ? 0 : -1; break;
        }
        EXPECT_EQ(got, s.want);
        // The returned pointer is compared before the next step changes the list it came from.
        if (s.wantText) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, s.wantText);
        }
        if (s.wantCode) {
            EXPECT_EQ(YLIBCErrorGetCode(), s.wantCode);
        }
        if (!s.after.empty()) {
            EXPECT_EQ(ylib_testing::listItems(l), s.after);
        }
        // Runs after refused calls too, so that a failure which had already changed half of the
        // list would show.
        ExpectConsistent(l);
    }
    YLIBCSzListFree(l);
}

// A gap and a stored empty string both read as "", but only the stored one is found by Find.
// Inserting at 5 into an empty list makes gaps at 0 to 4, so Find of "" gives -1 until one is
// pushed at 6; setting the gap at 2 to "" then makes 2 the first match. With 7 items, index 7 is
// one past the end and is refused.
TEST(SzList, OperationsOnUnsortedListsKeepGapsAndEmptyStringsApart)
{
    RunSteps("unsorted", YLIB_SZLIST_UNSORTED,
        {
            {Op::Insert, 5, "x", 5, nullptr, 0, {"<gap>", "<gap>", "<gap>", "<gap>", "<gap>", "x"}},
            {Op::Find, 0, "", -1, nullptr, 0, {}},
            {Op::Get, 2, nullptr, 0, "", 0, {}},
            {Op::Push, 0, "", 6, nullptr, 0, {"<gap>", "<gap>", "<gap>", "<gap>", "<gap>", "x", ""}},
            {Op::Find, 0, "", 6, nullptr, 0, {}},
            {Op::CaseFind, 0, "X", 5, nullptr, 0, {}},
            {Op::Set, 2, "", 2, nullptr, 0, {"<gap>", "<gap>", "", "<gap>", "<gap>", "x", ""}},
            {Op::Find, 0, "", 2, nullptr, 0, {}},
            {Op::Set, 5, "longer than x", 5, nullptr, 0, {}},
            {Op::Set, 5, "y", 5, nullptr, 0, {"<gap>", "<gap>", "", "<gap>", "<gap>", "y", ""}},
            {Op::Remove, 0, nullptr, 0, "", 0, {"<gap>", "", "<gap>", "<gap>", "y", ""}},
            {Op::PushFront, 0, "first", 0, nullptr, 0, {"first", "<gap>", "", "<gap>", "<gap>", "y", ""}},
            {Op::Remove, 7, nullptr, -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            {Op::Get, 7, nullptr, -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            {Op::Insert, -1, "neg", -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            {Op::Set, 7, "past", -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            {Op::Push, 0, nullptr, -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            // Sorting drops the gaps but keeps both empty strings.
            {Op::Sort, YLIB_SZLIST_SORT_CMP, nullptr, YLIB_SZLIST_SORT_CMP, nullptr, 0, {"", "", "first", "y"}},
            {Op::Find, 0, "y", 3, nullptr, 0, {}},
            {Op::Find, 0, "", 1, nullptr, 0, {}}, // one of the two equal items
            {Op::CaseFind, 0, "y", -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
        });
}

// The later steps show the difference: the insert at 2 makes a gap at 1, and sorting drops that
// gap while the empty string at 0 stays, so three entries become two.
TEST(SzList, EmptyStringFirstInAnEmptyListIsAnItem)
{
    // Its copy would otherwise sit on the shared NUL that gaps point to.
    RunSteps("empty first", YLIB_SZLIST_UNSORTED,
             {
                 {Op::Push, 0, "", 0, nullptr, 0, {""}},
                 {Op::Find, 0, "", 0, nullptr, 0, {}},
                 {Op::Insert, 2, "x", 2, nullptr, 0, {"", "<gap>", "x"}},
                 {Op::Sort, YLIB_SZLIST_SORT_CMP, nullptr, YLIB_SZLIST_SORT_CMP, nullptr, 0, {"", "x"}},
             });
}

// In a sorted list Push, Insert and Set choose the place themselves and return it. Replacing the
// "a" at 1 in B, a, a, b, c by "z" returns 4, the place of "z" once the old item is gone. "B"
// comes before "a" because byte 0x42 is less than 0x61.
TEST(SzList, SortedListsPlaceByBinarySearch)
{
    RunSteps("byte order", YLIB_SZLIST_SORT_CMP,
        {
            {Op::Push, 0, "b", 0, nullptr, 0, {}},
            {Op::Push, 0, "a", 0, nullptr, 0, {}},
            {Op::Insert, 0, "c", 2, nullptr, 0, {"a", "b", "c"}}, // the index is ignored
            {Op::Push, 0, "a", 0, nullptr, 0, {"a", "a", "b", "c"}},
            {Op::Push, 0, "B", 0, nullptr, 0, {"B", "a", "a", "b", "c"}},
            {Op::Find, 0, "c", 4, nullptr, 0, {}},
            {Op::Find, 0, "d", -1, nullptr, 0, {}},
            {Op::Set, 1, "z", 4, nullptr, 0, {"B", "a", "b", "c", "z"}},
            // Asked for the other order, the list is sorted again in it.
            {Op::Sort, YLIB_SZLIST_SORT_CASE, nullptr, YLIB_SZLIST_SORT_CASE, nullptr, 0, {}},
            {Op::CaseFind, 0, "A", 0, nullptr, 0, {}},
            {Op::CaseFind, 0, "Z", 4, nullptr, 0, {}},
            {Op::Sort, YLIB_SZLIST_UNSORTED, nullptr, YLIB_SZLIST_UNSORTED, nullptr, 0, {}},
            {Op::Sort, 7, nullptr, YLIB_SZLIST_UNSORTED, nullptr, YLIB_ERR_BAD_PARAM, {}},
        });
    // Case is folded beyond ASCII: the search for bytes c3 84 finds the item stored with c3 a4. A
    // sorted list answers only the search of its own order, so Find is refused here as CaseFind is
    // on a byte-sorted list; an unsorted list takes both.
    RunSteps("case-insensitive", YLIB_SZLIST_SORT_CASE,
        {
            {Op::Push, 0, "bob", 0, nullptr, 0, {}},
            {Op::Push, 0, "Carol", 1, nullptr, 0, {}},
            {Op::Push, 0, "Alice", 0, nullptr, 0, {}},
            {Op::Push, 0, "\xc3\xa4hm", 0, nullptr, 0, {"\xc3\xa4hm", "Alice", "bob", "Carol"}},
            {Op::CaseFind, 0, "BOB", 2, nullptr, 0, {}},
            {Op::CaseFind, 0, "\xc3\x84HM", 0, nullptr, 0, {}},
            {Op::CaseFind, 0, "dave", -1, nullptr, 0, {}},
            {Op::Find, 0, "bob", -1, nullptr, YLIB_ERR_BAD_PARAM, {}},
            {Op::Set, 0, "dave", 3, nullptr, 0, {"Alice", "bob", "Carol", "dave"}},
        });
}

// The item that starts with byte c3 comes last in byte order but first in the case-insensitive
// order, so the two sorted rows cannot be mistaken for each other.
TEST(SzList, SortModesOrderAnUnsortedList)
{
    struct Row {
        int mode;
        std::vector<std::string> want;
    } rows[] = {
        {YLIB_SZLIST_SORT_CMP, {"Alice", "Carol", "bob", "\xc3\xa4hm"}},
        {YLIB_SZLIST_SORT_CASE, {"\xc3\xa4hm", "Alice", "bob", "Carol"}},
        {YLIB_SZLIST_UNSORTED, {"<gap>", "bob", "Carol", "\xc3\xa4hm", "Alice"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        PYLIBSZLIST l = YLIBCSzListAlloc(0);
        // Index 1 of an empty list leaves a gap at 0, which both sorted rows must lose and the
        // unsorted row must keep.
        YLIBCSzListInsert(&l, 1, "bob");
        for (const char *s : {"Carol", "\xc3\xa4hm", "Alice"})
            YLIBCSzListPush(&l, s);
        YLIBCSzListSort(l, r.mode);
        EXPECT_EQ(l->sortMode, r.mode);
        EXPECT_EQ(ylib_testing::listItems(l), r.want);
        ExpectConsistent(l);
        YLIBCSzListFree(l);
    }
}

// The fill is computed from the slot size, so it holds for 4- and 8-byte pointers. With 8-byte
// slots 480 bytes are free: 26 items of 18 bytes take 468, and the 12 left hold one slot and a
// text of 3 characters with its NUL. With 4-byte slots, 34 items of 14 bytes out of 488 leave 12
// as well.
TEST(SzList, FillsTheBlockExactlyBeforeItGrows)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(100); // raised to 512
    ASSERT_EQ(l->cbAlloc, 512);
    const int slot = static_cast<int>(sizeof(char *));
    EXPECT_EQ(l->cbFree, 512 - (16 + 2 * slot));
    // Items of 9 characters cost 10 bytes plus a pointer slot each.
    const int cost = 10 + slot;
    const int fit = l->cbFree / cost;
    const int rest = l->cbFree - fit * cost; // a last item that uses every byte left
    for (int i = 0; i < fit; ++i)
        ASSERT_EQ(YLIBCSzListPush(&l, "123456789"), i);
    // The last item needs a slot and at least a NUL. With less, the length below would be negative
    // and become a huge size.
    ASSERT_GT(rest, slot);
    const std::string last(static_cast<std::size_t>(rest - slot - 1), 'z');
    ASSERT_EQ(YLIBCSzListPush(&l, last.c_str()), fit);
    EXPECT_EQ(l->cbFree, 0);
    EXPECT_EQ(l->cbAlloc, 512);
    // Replacing by a longer string in a full list enlarges it.
    ASSERT_EQ(YLIBCSzListSet(&l, 0, "1234567890"), 0);
    // One more character needs one more byte, which a full block does not have, so the block
    // doubles.
    EXPECT_EQ(l->cbAlloc, 1024);
    EXPECT_STREQ(YLIBCSzListGet(l, 0), "1234567890");
    EXPECT_EQ(YLIBCSzListGet(l, fit), last);
    ExpectConsistent(l);
    YLIBCSzListFree(l);
}

// A text handed to Push, Set or Insert may lie in the very block that the call replaces by a
// larger one. want mirrors the list with copies of its own, and the comparison at the end covers
// all three calls.
TEST(SzList, StringTakenFromTheSameListSurvivesTheBlockMoving)
{
    const int slot = static_cast<int>(sizeof(char *));
    PYLIBSZLIST l = YLIBCSzListAlloc(0);
    const int first = l->cbAlloc;
    std::vector<std::string> want;
    for (int i = 0; i < 8; ++i) {
        const std::string s = "item-" + std::to_string(i);
        YLIBCSzListPush(&l, s.c_str());
        want.push_back(s);
    }
    // Every push reads a string inside the block, and the block doubles
    // several times on the way (the sanitizers see a read of a freed block).
    for (int i = 0; i < 300; ++i) {
        // Steps of 7 spread the sources over the list: 0, 7 and 4 in the first three rounds, with
        // 8, 9 and 10 items.
        const int from = (i * 7) % l->nItem;
        // Saved first, because Push changes nItem and the order in which the arguments of
        // ASSERT_EQ are evaluated is not fixed.
        const int end = l->nItem;
        ASSERT_EQ(YLIBCSzListPush(&l, YLIBCSzListGet(l, from)), end);
        want.push_back(want[static_cast<std::size_t>(from)]);
    }
    // At least twice, with 4- as with 8-byte slots.
    EXPECT_GE(l->cbAlloc, 4 * first);

    // Set: a longer text of the same block into a block that is exactly full.
    const int longIdx = YLIBCSzListPush(&l, "a long name taken from the list");
    want.push_back("a long name taken from the list");
    // The filler below needs room for a slot and a NUL. With less left, the push of "x", which
    // takes slot + 2 bytes, has to enlarge the block.
    while (l->cbFree < slot + 1) {
        YLIBCSzListPush(&l, "x");
        want.push_back("x");
    }
    const std::string filler(static_cast<std::size_t>(l->cbFree - slot - 1), 'f');
    YLIBCSzListPush(&l, filler.c_str());
    want.push_back(filler);
    ASSERT_EQ(l->cbFree, 0);
    const int before = l->cbAlloc;
    // The 31 characters replace the 6 of "item-0" and find no free byte, so the text must be
    // carried over from a block that is being replaced.
    ASSERT_EQ(YLIBCSzListSet(&l, 0, YLIBCSzListGet(l, longIdx)), 0);
    want[0] = want[static_cast<std::size_t>(longIdx)];
    EXPECT_EQ(l->cbAlloc, 2 * before);

    // Insert past the end of a text of the block, into a full block again.
    while (l->cbFree > 0) {
        const int room = l->cbFree - slot - 1;
        // Raised to 0 because the string is built before room is checked, and a negative length
        // cast to size_t would be enormous.
        const std::string s(static_cast<std::size_t>(room > 0 ? room : 0), 'g');
        if (room < 0)
            break;
        YLIBCSzListPush(&l, s.c_str());
        want.push_back(s);
    }
    const int n = l->nItem;
    // Index n + 1 takes two slots, one for the gap at n and one for the item, plus the text. The
    // loop above leaves at most one slot's worth of bytes, so the block must grow again.
    ASSERT_EQ(YLIBCSzListInsert(&l, n + 1, YLIBCSzListGet(l, 1)), n + 1);
    want.push_back("<gap>");
    want.push_back(want[1]);

    EXPECT_EQ(ylib_testing::listItems(l), want);
    ExpectConsistent(l);
    YLIBCSzListFree(l);
}

// Index 0x7fffffff would need a count of 2147483648, one more than an int holds. The refusal must
// come before anything changes, so count and block size stay as they were.
TEST(SzList, OverflowingIndexIsRefused)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(0);
    YLIBCErrorSetCode(0);
    EXPECT_EQ(YLIBCSzListInsert(&l, 0x7fffffff, "x"), -1);
    EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
    EXPECT_EQ(l->nItem, 0);
    EXPECT_EQ(l->cbAlloc, 512);
    YLIBCSzListFree(l);
}

struct OrCase {
    const char *name;
    std::vector<std::string> a; // "<gap>" makes a gap
    int modeA;
    std::vector<std::string> b;
    int modeB;
    int flag;
    std::vector<std::string> want; // empty with wantFail
    int wantMode;
    bool wantFail;
};

// Returns a list that the caller must free. The mode is set after the strings are in, so gaps last
// only in lists left unsorted.
PYLIBSZLIST Build(const std::vector<std::string> &items, int mode)
{
    PYLIBSZLIST l = YLIBCSzListAlloc(0);
    for (const std::string &s : items) {
        if (s == "<gap>") {
            // Inserting one past the end leaves a gap before the new item.
            YLIBCSzListInsert(&l, l->nItem + 1, "tmp");
            // Removing the item again leaves the gap as the last entry, and the next string goes
            // behind it.
            YLIBCSzListRemoveLast(l);
        } else {
            YLIBCSzListPush(&l, s.c_str());
        }
    }
    YLIBCSzListSort(l, mode);
    return l;
}

// The first list's spelling wins: "Bob" stays where the second has "BOB". A new list can lose the
// order: b, d joined with the unsorted c, a, d gives b, d, c, a, marked unsorted. Gaps of both
// lists are dropped, empty strings count as items, and a string that is twice in the second list
// is added once. Lists sorted in different orders are refused.
TEST(SzList, OrAddsWhatTheFirstListLacks)
{
    const int U = YLIB_SZLIST_UNSORTED, C = YLIB_SZLIST_SORT_CMP, I = YLIB_SZLIST_SORT_CASE;
    const int NEW = YLIB_SZLIST_OR_NEW;
    const OrCase cases[] = {
        {"unsorted", {"one", "two"}, U, {"two", "three"}, U, 0, {"one", "two", "three"}, U, false},
        {"unsorted new", {"one", "two"}, U, {"two", "three"}, U, NEW, {"one", "two", "three"}, U, false},
        {"B twice into A", {"a"}, U, {"b", "b"}, U, 0, {"a", "b"}, U, false},
        {"gaps and empties", {"<gap>", "one"}, U, {"one", "", "<gap>"}, U, 0, {"one", ""}, U, false},
        {"A unsorted, B sorted", {"x", "b"}, U, {"c", "a", "b"}, C, 0, {"x", "a", "b", "c"}, U, false},
        {"A unsorted, B sorted, new", {"x", "b"}, U, {"c", "a", "b"}, C, NEW, {"a", "b", "c", "x"}, U, false},
        {"A sorted, B unsorted", {"d", "b"}, C, {"c", "a", "d"}, U, 0, {"a", "b", "c", "d"}, C, false},
        {"A sorted, B unsorted, new", {"d", "b"}, C, {"c", "a", "d"}, U, NEW, {"b", "d", "c", "a"}, U, false},
        {"case-sorted, B unsorted", {"Bob"}, I, {"BOB", "alice"}, U, 0, {"alice", "Bob"}, I, false},
        {"both sorted", {"d", "b"}, C, {"e", "a", "b", "c"}, C, 0, {"a", "b", "c", "d", "e"}, C, false},
        {"both sorted, new", {"d", "b"}, C, {"e", "a", "b", "c"}, C, NEW, {"a", "b", "c", "d", "e"}, C, false},
        {"both case-sorted", {"Bob", "dave"}, I, {"alice", "BOB", "Eve"}, I, 0, {"alice", "Bob", "dave", "Eve"}, I,
         false},
        {"different orders", {"a"}, C, {"a"}, I, 0, {}, 0, true},
    };
    for (const OrCase &c : cases) {
        SCOPED_TRACE(c.name);
        PYLIBSZLIST a = Build(c.a, c.modeA);
        PYLIBSZLIST b = Build(c.b, c.modeB);
        const std::vector<std::string> aBefore = ylib_testing::listItems(a);
        YLIBCErrorSetCode(0);
        // The in-place form may have to move the block, so it gets &a, and a is the pointer to go
        // on with.
        PYLIBSZLIST r = YLIBCSzListOr(&a, b, c.flag);
        if (c.wantFail) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(YLIBCErrorGetCode(), YLIB_ERR_BAD_PARAM);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ylib_testing::listItems(r), c.want);
            EXPECT_EQ(r->sortMode, c.wantMode);
            ExpectConsistent(r);
            // A new list is a second object to free. In place the result is a itself, which is
            // freed once below.
            if (c.flag & NEW) {
                EXPECT_NE(r, a);
                EXPECT_EQ(ylib_testing::listItems(a), aBefore);
                YLIBCSzListFree(r);
            } else {
                EXPECT_EQ(r, a);
            }
        }
        YLIBCSzListFree(a);
        YLIBCSzListFree(b);
    }
}

} // namespace
