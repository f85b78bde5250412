// Known-answer tests for the digest and cipher primitives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/Aes.h"
#include "reader/Md5.h"
#include "reader/Rc4.h"
#include "reader/Sha256.h"

namespace {

// Reads two hex digits per byte, so a trailing odd digit is dropped. std::stoi throws on
// characters that are not hex.
std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes each byte as two lowercase digits, high nibble first, to match the expected strings.
std::string toHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(CryptoMd5, Rfc1321Suite) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, expected] : cases) {
        uint8_t digest[16];
        md5Digest(bytes(input), int64_t(input.size()), digest);
        EXPECT_EQ(toHex(digest, 16), expected) << input;
    }
}

// The piece sizes run 1, 4, 13, 40, 24, … (step × 3 mod 97 + 1), so pieces of irregular length
// straddle the 64-byte block boundaries. The last piece is clipped to the bytes that remain.
TEST(CryptoMd5, PiecewiseUpdateEqualsOneShotAndFinalWipes) {
    std::string text(1000, 'q');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 23);
    uint8_t whole[16], pieces[16];
    md5Digest(bytes(text), int64_t(text.size()), whole);
    Md5Context context;
    md5_init(&context);
    for (size_t pos = 0, step = 1; pos < text.size(); pos += step, step = step * 3 % 97 + 1)
        md5_update(&context, bytes(text) + pos, std::min(step, text.size() - pos));
    md5_final(pieces, &context);
    EXPECT_EQ(toHex(whole, 16), toHex(pieces, 16));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&context);
    // md5_final is expected to leave every byte of the context zero.
    for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(raw[i], 0) << i;

    // Only the first byte is 7. A negative length must leave the output as it was, which that byte
    // shows.
    uint8_t untouched[16] = {7};
    md5Digest(bytes(text), -1, untouched);
    EXPECT_EQ(untouched[0], 7);
}

TEST(CryptoSha256, Fips180Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, expected] : cases) {
        uint8_t digest[32];
        sha256Digest(bytes(input), int64_t(input.size()), digest);
        // The size is reported rather than the input, because one input is a million bytes long.
        EXPECT_EQ(toHex(digest, 32), expected) << input.size();
    }
}

TEST(CryptoRc4, Rfc6229KeystreamAndInPlace) {
    const std::pair<std::string, std::string> cases[] = {
        {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10",
         "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
    };
    for (const auto& [key, expected] : cases) {
        std::vector<uint8_t> k = hex(key), data(32, 0);
        Rc4State state;
        pw_rc4_setup(&state, k.size(), k.data());
        // Encrypting zeros in place leaves the keystream itself, which is compared with the
        // expected 32 bytes.
        pw_rc4_apply(&state, data.size(), data.data(), data.data());
        EXPECT_EQ(toHex(data.data(), data.size()), expected) << key;
        // Applying the same keystream again restores the plain bytes.
        pw_rc4_setup(&state, k.size(), k.data());
        pw_rc4_apply(&state, data.size(), data.data(), data.data());
        EXPECT_EQ(data, std::vector<uint8_t>(32, 0));
    }
}

TEST(CryptoAes, Fips197AppendixC) {
    const std::vector<uint8_t> plain = hex("00112233445566778899aabbccddeeff");
    const std::pair<int, std::string> cases[] = {
        {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& [keyLength, expected] : cases) {
        std::vector<uint8_t> key(static_cast<size_t>(keyLength));
        // The key bytes run 0, 1, 2, … up to the key length; makeKey is given no IV because a
        // single block needs no chaining.
        for (int i = 0; i < keyLength; ++i) key[size_t(i)] = uint8_t(i);
        AesCipher aes;
        ASSERT_TRUE(aes.makeKey(key.data(), nullptr, keyLength));
        uint8_t out[16], back[16];
        aes.encryptBlock(plain.data(), out);
        EXPECT_EQ(toHex(out, 16), expected) << keyLength;
        aes.decryptBlock(out, back);
        EXPECT_EQ(toHex(back, 16), toHex(plain.data(), 16)) << keyLength;
    }
}

TEST(CryptoAes, Sp800_38aCbc) {
    const std::vector<uint8_t> iv = hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> plain = hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::pair<std::string, std::string> cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto& [keyHex, expected] : cases) {
        std::vector<uint8_t> key = hex(keyHex), out(plain.size()), back(plain.size());
        // The one-shot CBC call and the block-by-block class below must produce the same
        // ciphertext from the same key and IV.
        ASSERT_TRUE(aes_cbc_encrypt(key.data(), int(key.size()), iv.data(), plain.data(),
                                    out.data(), plain.size()));
        EXPECT_EQ(toHex(out.data(), out.size()), expected);
        // Block by block through the class, carrying the chain between calls.
        AesCipher aes;
        ASSERT_TRUE(aes.makeKey(key.data(), iv.data(), int(key.size())));
        for (size_t pos = 0; pos < plain.size(); pos += 16)
            aes.encrypt(plain.data() + pos, out.data() + pos, 16, AesCipher::Cbc);
        EXPECT_EQ(toHex(out.data(), out.size()), expected);
        // Decrypting with the same key and IV gives back the four plain blocks.
        ASSERT_TRUE(aes_cbc_decrypt(key.data(), int(key.size()), iv.data(), out.data(),
                                    back.data(), out.size()));
        EXPECT_EQ(back, plain);
    }
}

TEST(CryptoAes, RefusesBadLengths) {
    uint8_t key[32] = {1}, data[16] = {5}, copy[16];
    std::copy(data, data + 16, copy);
    AesCipher aes;
    // A 20-byte key is none of the accepted lengths and is refused.
    EXPECT_FALSE(aes.makeKey(key, nullptr, 20));
    EXPECT_FALSE(aes.encrypt(data, data, 16, AesCipher::Cbc));  // no key: nothing happens
    EXPECT_TRUE(std::equal(data, data + 16, copy));
    ASSERT_TRUE(aes.makeKey(key, nullptr, 16));
    // Lengths of 15 and 0 are not whole blocks and are refused, and the data stays unchanged.
    EXPECT_FALSE(aes.encrypt(data, data, 15, AesCipher::Cbc));
    EXPECT_FALSE(aes.encrypt(data, data, 0, AesCipher::Cbc));
    EXPECT_TRUE(std::equal(data, data + 16, copy));
}

TEST(CryptoAes, WideBlocksRoundTripInEveryMode) {
    // 96 bytes is a whole number of blocks at every width tried: 6 × 16, 4 × 24 and 3 × 32.
    uint8_t key[32], iv[32], plain[96], out[96], back[96];
    for (int i = 0; i < 96; ++i) plain[i] = uint8_t(i * 7 + 3);
    for (int i = 0; i < 32; ++i) key[i] = uint8_t(i * 13), iv[i] = uint8_t(255 - i);
    for (int block : {16, 24, 32}) {
        for (int mode : {AesCipher::Ecb, AesCipher::Cbc, AesCipher::Cfb}) {
            // Separate encrypting and decrypting objects each start from the same key and IV, so
            // chained modes line up between them.
            AesCipher enc, dec;
            ASSERT_TRUE(enc.makeKey(key, iv, 24, block));
            ASSERT_TRUE(dec.makeKey(key, iv, 24, block));
            ASSERT_TRUE(enc.encrypt(plain, out, 96, mode));
            // A result equal to the input would mean the mode had not changed the data.
            EXPECT_FALSE(std::equal(plain, plain + 96, out));
            ASSERT_TRUE(dec.decrypt(out, back, 96, mode));
            EXPECT_TRUE(std::equal(plain, plain + 96, back)) << block << " " << mode;
        }
    }
}
