// A reference MQ encoder (the software-conventions encoder of the JBIG2 standard), used
// only to make coded data with known decisions for the decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mqtest {

// Each context keeps its own state index and MPS sense, while the interval register a, the code
// register c, the bit counter ct and the output buffer are shared by all contexts; every encode()
// call must come before the single finish().
class MqEncoder {
public:
    // Every context starts in state 0 with MPS 0; every cx later passed to encode() must be below
    // contexts.
    explicit MqEncoder(size_t contexts) : index(contexts, 0), mps(contexts, 0) {}

    void encode(uint32_t cx, int d) {
        // Indexed by the context's current state; nmps and nlps give that context's next state
        // after an MPS or an LPS decision.
        static const uint32_t qe[47] = {
            0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801,
            0x3001, 0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401,
            0x3001, 0x2801, 0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101,
            0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085,
            0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
        static const uint8_t nmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12,
                                         13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                         25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                         37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
        static const uint8_t nlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18,
                                         20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                         34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
        uint8_t& i = index[cx];
        uint32_t q = qe[i];
        a -= q;
        // An MPS that leaves bit 15 of a set changes neither the state nor the registers except c;
        // otherwise the conditional exchange gives the MPS the larger half when a has fallen below
        // Qe.
        if (d == mps[cx]) {
            if ((a & 0x8000) == 0) {
                if (a < q) a = q; else c += q;
                i = nmps[i];
                renorm();
            } else {
                c += q;
            }
        } else {
            // The LPS takes the lower sub-interval only when it is the larger one, and a
            // renormalisation always follows.
            if (a < q) c += q; else a = q;
            // Only states 0, 6 and 14 flip the context's MPS sense on an LPS.
            if (i == 0 || i == 6 || i == 14) mps[cx] = static_cast<uint8_t>(1 - mps[cx]);
            i = nlps[i];
            renorm();
        }
    }

    // Flushes and returns the coded bytes, ending with the 0xFF 0xAC marker.
    std::string finish() {
        // Sets c to the value inside the final interval that has its low 16 bits set, backing off
        // by 0x8000 when that would pass c + a, so that two byteOut calls can flush it.
        uint32_t tempc = c + a;
        c |= 0xFFFF;
        if (c >= tempc) c -= 0x8000;
        c <<= ct;
        byteOut();
        c <<= ct;
        byteOut();
        // A final 0xFF already in the buffer serves as the marker's first byte, so it is not
        // doubled.
        if (buf.back() != 0xFF) buf.push_back(0xFF);
        buf.push_back(0xAC);
        return std::string(buf.begin() + 1, buf.end());
    }

private:
    void renorm() {
        do {
            a <<= 1;
            c <<= 1;
            if (--ct == 0) byteOut();
        } while ((a & 0x8000) == 0);
    }
    void byteOut() {
        // After a 0xFF only 7 bits go into the next byte, so that byte stays at or below 0x7F and
        // cannot read as a marker; a carry out of c is added to the previous byte instead.
        if (buf.back() == 0xFF) {
            push(c >> 20, 0xFFFFF, 7);
        } else if (c < 0x8000000) {
            push(c >> 19, 0x7FFFF, 8);
        } else {
            ++buf.back();
            if (buf.back() == 0xFF) {
                c &= 0x7FFFFFF;
                push(c >> 20, 0xFFFFF, 7);
            } else {
                push(c >> 19, 0x7FFFF, 8);
            }
        }
    }
    void push(uint32_t byte, uint32_t mask, int n) {
        buf.push_back(static_cast<uint8_t>(byte));
        c &= mask;
        ct = n;
    }

    std::vector<uint8_t> index, mps;
    std::vector<uint8_t> buf{0};  // a placeholder byte before the first one, dropped at the end
    uint32_t a = 0x8000, c = 0;
    int ct = 12;
};

// The JBIG2 integer procedure on the encoder side (contexts as the decoder forms them).
class MqIntegerEncoder {
public:
    explicit MqIntegerEncoder(MqEncoder& e) : enc(e) {}
    void bit(int b) {
        enc.encode(static_cast<uint32_t>(prev), b);
        // The context starts at 1 and shifts in each bit; once it reaches 256 it keeps the low 7
        // bits with bit 7 set, so every context is below 512.
        prev = prev < 256 ? (prev << 1) | b : (((prev & 0x7F) | 0x80) << 1) | b;
    }
    void bits(uint32_t v, int n) {
        for (int k = n - 1; k >= 0; --k) bit((v >> k) & 1);
    }
    // sign, prefix (as bits) and value bits, exactly as given.
    void raw(int sign, uint32_t prefix, int prefixLen, uint32_t value, int valueLen) {
        // Each integer restarts its contexts at 1.
        prev = 1;
        bit(sign);
        bits(prefix, prefixLen);
        bits(value, valueLen);
    }
    void value(int32_t v) {
        int s = v < 0;
        uint32_t m = s ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        // For example 19 falls in the second range: prefix bits 10 and then 19 − 4 = 15 in four
        // bits.
        if (m < 4) raw(s, 0, 1, m, 2);
        else if (m < 20) raw(s, 2, 2, m - 4, 4);
        else if (m < 84) raw(s, 6, 3, m - 20, 6);
        else if (m < 340) raw(s, 14, 4, m - 84, 8);
        else if (m < 4436) raw(s, 30, 5, m - 340, 12);
        else raw(s, 31, 5, m - 4436, 32);
    }
    // A negative sign with magnitude 0 is the out-of-band value.
    void oob() { raw(1, 0, 1, 0, 2); }

private:
    MqEncoder& enc;
    int prev = 1;
};

}  // namespace mqtest
