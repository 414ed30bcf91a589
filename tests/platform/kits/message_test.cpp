// BMessage: typed, named fields, copies, and the failure rules the module's
// settings rely on (a field of the same name and another type).
#include "platform/kits/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MessageTest, AddedValuesAreFoundByNameAndType) {
    BMessage m(four_cc('t', 's', 'e', 't'));
    EXPECT_EQ(m.what, four_cc('t', 's', 'e', 't'));
    // The what code alone does not count as content; only fields do.
    EXPECT_TRUE(m.IsEmpty());
    ASSERT_EQ(m.AddInt32("Rots", 6), B_OK);
    // Needs more than 32 bits: cut to an int32 it would come back as 0.
    ASSERT_EQ(m.AddInt64("big", int64(1) << 40), B_OK);
    ASSERT_EQ(m.AddBool("on", true), B_OK);
    // 0.25 has an exact binary form, so the plain equality check below is exact.
    ASSERT_EQ(m.AddFloat("f", 0.25f), B_OK);
    ASSERT_EQ(m.AddString("s", "text"), B_OK);

    int32 i = 0;
    int64 l = 0;
    bool b = false;
    float f = 0;
    const char* s = nullptr;
    EXPECT_EQ(m.FindInt32("Rots", &i), B_OK);
    EXPECT_EQ(i, 6);
    EXPECT_EQ(m.FindInt64("big", &l), B_OK);
    EXPECT_EQ(l, int64(1) << 40);
    EXPECT_EQ(m.FindBool("on", &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.FindFloat("f", &f), B_OK);
    EXPECT_EQ(f, 0.25f);
    ASSERT_EQ(m.FindString("s", &s), B_OK);
    EXPECT_STREQ(s, "text");
    EXPECT_EQ(m.CountNames(), 5);
}

TEST(MessageTest, SameNameAnotherTypeFailsAndLeavesTheFieldAlone) {
    BMessage m;
    ASSERT_EQ(m.AddString("Rots", "fast"), B_OK);
    // Adding an int32 under the name fails, and so does finding one.
    EXPECT_EQ(m.AddInt32("Rots", 6), B_BAD_TYPE);
    // A marker no call here stores, so any write by the failing find would show.
    int32 rots = 42;
    EXPECT_EQ(m.FindInt32("Rots", &rots), B_BAD_TYPE);
    EXPECT_EQ(rots, 42) << "a failed find must leave the value untouched";
    EXPECT_EQ(m.ReplaceInt32("Rots", 3), B_BAD_TYPE);
    // The string field is unchanged: one value, the original text.
    const char* s = nullptr;
    ASSERT_EQ(m.FindString("Rots", &s), B_OK);
    EXPECT_STREQ(s, "fast");
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    // Index 0 is the only field, so this checks that the refused add and replace changed neither
    // its type nor its number of values.
    ASSERT_EQ(m.GetInfo(0, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "Rots");
    EXPECT_EQ(type, B_STRING_TYPE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m.CountNames(), 1);
}

TEST(MessageTest, MissingFieldsAndIndexesFailWithoutWriting) {
    BMessage m;
    int32 v = 7;
    EXPECT_EQ(m.FindInt32("Rots", &v), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.ReplaceInt32("Rots", 3), B_NAME_NOT_FOUND);
    EXPECT_TRUE(m.IsEmpty()) << "Replace must not create a field";
    ASSERT_EQ(m.AddInt32("Rots", 1), B_OK);
    ASSERT_EQ(m.AddInt32("Rots", 2), B_OK);
    // Indexes count from 0, so 1 is the second value added under the name.
    EXPECT_EQ(m.FindInt32("Rots", 1, &v), B_OK);
    EXPECT_EQ(v, 2);
    // The find above wrote 2. Setting the marker again lets one check afterwards cover both bad
    // indexes.
    v = 7;
    // With two values the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(m.FindInt32("Rots", 2, &v), B_BAD_INDEX);
    EXPECT_EQ(m.FindInt32("Rots", -1, &v), B_BAD_INDEX);
    EXPECT_EQ(v, 7);
    // A null name is treated as a name that no field has. For the add below, only failure is
    // required, not a particular code.
    EXPECT_EQ(m.FindInt32(nullptr, &v), B_NAME_NOT_FOUND);
    EXPECT_NE(m.AddInt32(nullptr, 1), B_OK);
    EXPECT_NE(m.FindInt32("Rots", nullptr), B_OK);
}

TEST(MessageTest, ReplaceChangesOnlyTheFirstValue) {
    BMessage m;
    m.AddInt32("Rots", 1);
    m.AddInt32("Rots", 2);
    // Takes no index and acts on value 0: {1, 2} becomes {9, 2}, not {9} and not {9, 9}.
    ASSERT_EQ(m.ReplaceInt32("Rots", 9), B_OK);
    int32 a = 0, b = 0;
    m.FindInt32("Rots", 0, &a);
    m.FindInt32("Rots", 1, &b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 2);
    m.AddString("s", "a");
    ASSERT_EQ(m.ReplaceString("s", "b"), B_OK);
    const char* s = nullptr;
    m.FindString("s", &s);
    EXPECT_STREQ(s, "b");
}

TEST(MessageTest, CopiesAreIndependent) {
    BMessage original(four_cc('o', 'r', 'i', 'g'));
    original.AddInt32("Rots", 6);
    original.AddString("name", "cube");
    BMessage copy(original);
    EXPECT_TRUE(copy == original);
    // Changing a value and then adding a field tests both ways in which shared storage would leak
    // back into original.
    ASSERT_EQ(copy.ReplaceInt32("Rots", 10), B_OK);
    copy.AddBool("extra", true);
    int32 rots = 0;
    original.FindInt32("Rots", &rots);
    EXPECT_EQ(rots, 6);
    EXPECT_EQ(original.CountNames(), 2);
    EXPECT_FALSE(copy == original);

    BMessage assigned;
    assigned = original;
    EXPECT_EQ(assigned.what, original.what);
    EXPECT_TRUE(assigned == original);
    // Done after the assignment on purpose: if the two shared their fields, the find in assigned
    // would now fail.
    original.RemoveName("Rots");
    EXPECT_EQ(assigned.FindInt32("Rots", &rots), B_OK) << "assignment must copy, not share";
}

TEST(MessageTest, RemoveAndEmpty) {
    BMessage m;
    m.AddInt32("a", 1);
    m.AddInt32("b", 2);
    EXPECT_EQ(m.RemoveName("a"), B_OK);
    EXPECT_EQ(m.RemoveName("a"), B_NAME_NOT_FOUND);
    const char* name = nullptr;
    // "b" has moved from place 1 to place 0. The type and count pointers may be null when only the
    // name is wanted.
    ASSERT_EQ(m.GetInfo(0, &name, nullptr, nullptr), B_OK);
    EXPECT_STREQ(name, "b");
    // One field is left, so index 1 is already past the end.
    EXPECT_EQ(m.GetInfo(1, &name, nullptr, nullptr), B_BAD_INDEX);
    // After removal a field of that name may come back with another type.
    EXPECT_EQ(m.AddString("a", "x"), B_OK);
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.CountNames(), 0);
}

// Every field after a removed one moves up a place; finding, adding and
// GetInfo must all agree on the new places, in the message and its copies.
TEST(MessageTest, FieldsAfterARemovedOneAreStillFoundByNameAndInOrder) {
    BMessage m;
    // Each field holds the number in its own name (f4 holds 4), so the loop below can rebuild the
    // name from the value and notice a lookup that lands on a neighbour.
    for (int32 i = 0; i < 6; ++i) m.AddInt32(("f" + std::to_string(i)).c_str(), i);
    // The places go from f0 f1 f2 f3 f4 f5 to f0 f2 f3 f4 f5, and after the next removal to f0 f2
    // f4 f5. So f4 moves from place 4 to 2 and f5 from 5 to 3.
    ASSERT_EQ(m.RemoveName("f1"), B_OK);
    ASSERT_EQ(m.RemoveName("f3"), B_OK);
    BMessage copy(m);
    BMessage assigned;
    // Assignment must replace the old contents, not merge with them; the last check in the loop
    // looks for this field.
    assigned.AddInt32("stale", 9);
    assigned = m;
    for (BMessage* msg : {&m, &copy, &assigned}) {
        // A second value goes to the existing field, not to a new one.
        ASSERT_EQ(msg->AddInt32("f4", 40), B_OK);
        // The type check must find f5 at its new place. If the lookup missed it, this add would
        // create a second field of that name.
        EXPECT_EQ(msg->AddString("f5", "x"), B_BAD_TYPE);
        const char* expected[] = {"f0", "f2", "f4", "f5"};
        ASSERT_EQ(msg->CountNames(), 4);
        for (int32 i = 0; i < 4; ++i) {
            const char* name = nullptr;
            int32 count = 0, value = -1;
            ASSERT_EQ(msg->GetInfo(i, &name, nullptr, &count), B_OK);
            EXPECT_STREQ(name, expected[i]);
            // Only f4, at place 2, was given a second value above.
            EXPECT_EQ(count, i == 2 ? 2 : 1) << name;
            // Without an index the first value is returned, so f4 still gives 4 and not the 40
            // added later.
            ASSERT_EQ(msg->FindInt32(name, &value), B_OK) << name;
            EXPECT_EQ("f" + std::to_string(value), name);
        }
        int32 v = 0;
        EXPECT_EQ(msg->FindInt32("f4", 1, &v), B_OK);
        EXPECT_EQ(v, 40);
        EXPECT_EQ(msg->FindInt32("f1", &v), B_NAME_NOT_FOUND);
        EXPECT_EQ(msg->FindInt32("stale", &v), B_NAME_NOT_FOUND);
    }
}

// Both values of each pair differ, so a find that ignored its index would return the wrong one.
TEST(MessageTest, EveryTypeIsFoundByIndex) {
    BMessage m;
    m.AddInt64("l", 1);
    m.AddInt64("l", 2);
    m.AddBool("b", false);
    m.AddBool("b", true);
    m.AddFloat("f", 0.5f);
    m.AddFloat("f", 1.5f);
    m.AddString("s", "one");
    m.AddString("s", "two");
    int64 l = 0;
    bool b = false;
    float f = 0;
    const char* s = nullptr;
    EXPECT_EQ(m.FindInt64("l", 1, &l), B_OK);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(m.FindBool("b", 1, &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.FindFloat("f", 1, &f), B_OK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(m.FindString("s", 1, &s), B_OK);
    EXPECT_STREQ(s, "two");
    EXPECT_EQ(m.FindString("s", 2, &s), B_BAD_INDEX);
    // The failed find leaves the pointer from the previous one in place.
    EXPECT_STREQ(s, "two");
}

}  // namespace
