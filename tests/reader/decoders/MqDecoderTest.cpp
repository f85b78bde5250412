#include <gtest/gtest.h>

#include <random>

#include "../StreamTestUtil.h"
#include "MqEncoderForTests.h"
#include "reader/decoders/ArithContextTable.h"
#include "reader/decoders/ArithDecoder.h"

namespace {

struct Decoding {
    explicit Decoding(const std::string& data, int32_t contexts = 512)
        : stream(testutil::memStream(data)), table(contexts) {
        stream->restart();
        dec.setStream(stream);
        dec.start();
    }
    ~Decoding() { delete stream; }
    Stream* stream;
    ArithContextTable table;
    ArithDecoder dec;
};

TEST(MqDecoder, DecodesWhatTheReferenceEncoderCoded) {
    std::mt19937 rng(7);
    mqtest::MqEncoder enc(64);
    std::vector<std::pair<uint32_t, int>> decisions;
    for (int i = 0; i < 20000; ++i) {
        uint32_t cx = rng() % 64;
        // Skewed per context so that states move far along the table.
        int d = (rng() % 100) < (cx % 2 ? 95u : 30u) ? 1 : 0;
        decisions.emplace_back(cx, d);
        enc.encode(cx, d);
    }
    Decoding run(enc.finish(), 64);
    for (size_t i = 0; i < decisions.size(); ++i)
        ASSERT_EQ(run.dec.decodeBit(decisions[i].first, &run.table), decisions[i].second) << i;
    // Past the end the decoder keeps producing decisions from 0xFF bytes.
    for (int i = 0; i < 1000; ++i) run.dec.decodeBit(0, &run.table);
}

TEST(MqDecoder, IntegerProcedure) {
    const int32_t values[] = {0, 1, -1, 3, 4, 19, 20, -83, 84, 339, 340, 4435, 4436, -100000,
                              INT32_MAX - 4436};
    mqtest::MqEncoder enc(512);
    mqtest::MqIntegerEncoder ints(enc);
    for (int32_t v : values) ints.value(v);
    ints.oob();
    ints.raw(0, 0, 1, 0, 2);              // prefix 0, sign 0, bits 00: the value 0
    ints.raw(0, 31, 5, 0xFFFFFFFF, 32);   // 0xFFFFFFFF + 4436 wraps to 4435
    Decoding run(enc.finish());
    for (int32_t v : values) {
        int32_t out = 12345;
        ASSERT_TRUE(run.dec.decodeInteger(&run.table, &out));
        EXPECT_EQ(out, v);
    }
    int32_t out = 777;
    EXPECT_FALSE(run.dec.decodeInteger(&run.table, &out));
    EXPECT_EQ(out, 777);  // left unchanged by the out-of-band value
    ASSERT_TRUE(run.dec.decodeInteger(&run.table, &out));
    EXPECT_EQ(out, 0);
    ASSERT_TRUE(run.dec.decodeInteger(&run.table, &out));
    EXPECT_EQ(out, 4435);
}

TEST(MqDecoder, SymbolIdAndZeroLength) {
    mqtest::MqEncoder enc(16);
    // IAID with code length 3 for the value 5 (binary 101).
    uint32_t prev = 1;
    for (int b : {1, 0, 1}) {
        enc.encode(prev, b);
        prev = prev << 1 | static_cast<uint32_t>(b);
    }
    Decoding run(enc.finish(), 16);
    int64_t before = run.dec.byteCount();
    EXPECT_EQ(run.dec.decodeSymbolId(0, &run.table), 0u);
    EXPECT_EQ(run.dec.byteCount(), before);
    EXPECT_EQ(run.dec.decodeSymbolId(3, &run.table), 5u);
}

TEST(MqDecoder, MarkerIsNeverConsumedWithoutLimitButIsWithLimit) {
    // 0xFF 0x90 after two ordinary bytes: without a limit the decoder stops reading there.
    std::string data("\x12\x34\xFF\x90\x55\x66", 6);
    {
        Decoding run(data, 2);
        for (int i = 0; i < 200; ++i) run.dec.decodeBit(0, &run.table);
        EXPECT_EQ(run.dec.byteCount(), 4);
    }
    Stream* s = testutil::memStream(data);
    s->restart();
    ArithContextTable table(2);
    ArithDecoder dec;
    dec.setStream(s, 6);
    dec.start();
    for (int i = 0; i < 200; ++i) dec.decodeBit(0, &table);
    EXPECT_EQ(dec.byteCount(), 6);  // the pair is ordinary data; then the limit holds
    dec.finish();
    delete s;
}

TEST(MqDecoder, MpsDecisionWithoutRenormalisationKeepsState) {
    // 0xFF 0xFF is a marker: C stays 0, so every decision is an MPS. After one decision in
    // state 45 (Qe 1) A is 0xFFFE; a decision in state 44 (Qe 5) then leaves bit 31 of A set
    // and the entry (whose next-MPS state would be 45) unchanged.
    Decoding run(std::string("\xFF\xFF", 2), 4);
    run.table.setEntry(1, 45, 0);
    EXPECT_EQ(run.dec.decodeBit(1, &run.table), 0);
    run.table.setEntry(2, 44, 1);
    EXPECT_EQ(run.dec.decodeBit(2, &run.table), 1);
    EXPECT_EQ(run.table.data()[2], 44 * 2 + 1);
    EXPECT_EQ(run.dec.byteCount(), 2);
}

TEST(ArithContextTable, CloneCopyClearSetEntry) {
    ArithContextTable t(4);
    t.setEntry(2, 46, 1);
    EXPECT_EQ(t.data()[2], 46 * 2 + 1);
    std::unique_ptr<ArithContextTable> c(t.clone());
    EXPECT_EQ(c->data()[2], 93);
    t.clear();
    EXPECT_EQ(t.data()[2], 0);
    t.copyFrom(*c);
    EXPECT_EQ(t.data()[2], 93);
    t.setEntry(9, 1, 0);  // outside the table: ignored
}

}  // namespace
