/*
 * Tests StrHashMap growth, the shadowing and removal of repeated keys, the byte hash and the
 * iteration calls. The first two tests build the map with true and hand it keys allocated with
 * new. The last test builds it with false and passes the addresses of local ByteStrings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reader/ByteString.h"
#include "reader/StrHashMap.h"

TEST(StrHashMap, GrowsAtTheEighthEntry) {
    StrHashMap m(true);
    for (int i = 0; i < 7; ++i) m.add(new ByteString(std::to_string(i).c_str()), i + 1);
    EXPECT_EQ(m.bucketCount(), 7);
    // Seven entries keep 7 buckets; adding the eighth grows the table to 15 (2 * 7 + 1).
    m.add(new ByteString("7"), 8);
    EXPECT_EQ(m.bucketCount(), 15);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.findInt(std::to_string(i).c_str()), i + 1);
}

TEST(StrHashMap, ShadowAndRemove) {
    StrHashMap m(true);
    int a = 1, b = 2;
    m.add(new ByteString("k"), &a);
    // A second add of "k" does not replace the first. find returns the newest entry, and each
    // remove takes the newest one off and uncovers the older.
    m.add(new ByteString("k"), &b);
    EXPECT_EQ(m.find("k"), &b);
    ByteString key("k");
    EXPECT_EQ(m.remove(&key), &b);
    EXPECT_EQ(m.find(&key), &a);
    EXPECT_EQ(m.remove("k"), &a);
    EXPECT_EQ(m.find("k"), nullptr);
    EXPECT_EQ(m.remove("k"), nullptr);
    EXPECT_EQ(m.length(), 0);
}

TEST(StrHashMap, HashAndIteration) {
    // For "ab" this is 17 * 97 + 98 = 1747.
    EXPECT_EQ(StrHashMap::hashBytes("ab", 2), 17u * 'a' + 'b');
    StrHashMap m(false);
    ByteString k1("one"), k2("two"), k3("three");
    m.add(&k1, 1);
    m.add(&k2, 2);
    m.add(&k3, 3);
    std::set<std::string> seen;
    StrHashIter* it;
    ByteString* k;
    int32_t v;
    m.startIteration(&it);
    while (m.nextEntry(&it, &k, &v)) seen.insert(std::string(k->data()) + std::to_string(v));
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(seen, (std::set<std::string>{"one1", "two2", "three3"}));
    m.startIteration(&it);
    ASSERT_TRUE(m.nextEntry(&it, &k, &v));
    m.endIteration(&it);  // frees an unfinished iteration (ASan checks)
    EXPECT_EQ(it, nullptr);
}
