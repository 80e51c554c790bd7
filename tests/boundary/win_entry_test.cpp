// win_entry_test.cpp -- the DLL entry routine answers TRUE for every reason and reserved pointer
#include <gtest/gtest.h>

extern "C" int __stdcall DllMain(void *instance, unsigned long reason, void *reserved);

TEST(EntryRoutine, AnswersTrueForEveryReason) {
    int reserved = 0;
    for (unsigned long reason : {0ul, 1ul, 2ul, 3ul, 4ul, 0x7FFFFFFFul, 0xFFFFFFFFul}) {
        EXPECT_EQ(1, DllMain(nullptr, reason, nullptr)) << reason;
        EXPECT_EQ(1, DllMain(&reserved, reason, &reserved)) << reason;
    }
}
