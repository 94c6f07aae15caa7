/*
 * Checks that a full LruSet drops its oldest element, that adding a present element renews it, and
 * that a new set is empty.
 */
#include "core/util/lru_set.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrell::core {
namespace {

TEST(LruSetTest, DropsTheOldestWhenFull) {
    LruSet<int> set;
    // Fills the set exactly to kCapacity, so the next new element must displace one.
    for (int i = 0; i < 128; ++i) {
        EXPECT_TRUE(set.add(i));
    }
    EXPECT_FALSE(set.add(0));  // 0 is now the newest; 1 is the oldest
    EXPECT_TRUE(set.add(128));
    EXPECT_EQ(set.size(), 128u);
    EXPECT_TRUE(set.contains(0));
    EXPECT_FALSE(set.contains(1));
    EXPECT_TRUE(set.contains(128));
}

TEST(LruSetTest, StartsEmpty) {
    LruSet<std::string> set;
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(""));
}

}  // namespace
}  // namespace tandrell::core
