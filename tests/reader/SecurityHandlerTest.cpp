// The standard security handler's dictionary rules and the decrypting stream's edge cases.
// Whole encrypted files made by qpdf are read in DocumentOracleTest.
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include "reader/Aes.h"
#include "reader/DecryptingStream.h"
#include "reader/Md5.h"
#include "reader/StandardSecurityHandler.h"

using namespace doctest;

namespace {

// Filler values of the two lengths the tests use for the /O, /U, /OE and /UE entries.
const std::string k32(32, 'a');
const std::string k48(48, 'b');

// Writes a PDF hex string, two uppercase digits per byte inside angle brackets; "ab" becomes
// "<6162>".
std::string hexOf(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out + ">";
}

// Parses the dictionary text and builds a handler over the parsed object, passing null as the
// first constructor argument.
std::unique_ptr<StandardSecurityHandler> handlerFor(const std::string& dictText) {
    auto dict = parse(dictText);
    return std::make_unique<StandardSecurityHandler>(nullptr, **dict);
}

// Copies the data into a malloc'd buffer that the MemoryStream owns once setOwnsBuffer is set. The
// buffer is then read byte by byte through a DecryptingStream for object 7, generation 0, until
// readByte returns a negative value.
std::string decrypt(const std::string& data, CipherKind cipher, const uint8_t* key, int keyLength) {
    auto* copy = static_cast<char*>(std::malloc(data.size() + 1));
    std::memcpy(copy, data.data(), data.size());
    PdfObject none;
    none.makeNull();
    auto* mem = new MemoryStream(copy, 0, static_cast<int64_t>(data.size()), none);
    mem->setOwnsBuffer(true);
    DecryptingStream s(mem, key, cipher, keyLength, 7, 0);
    std::string out;
    s.restart();
    for (int c; (c = s.readByte()) >= 0;) out += static_cast<char>(c);
    return out;
}

}  // namespace

// Each case gives whether the dictionary is accepted, the file key length in bytes and the cipher.
// /V 1 yields 5 bytes (40 bits) and /Length 128 yields 16.
TEST(StandardSecurityHandler, AcceptsDictionaries) {
    const std::string o = hexOf(k32), u = hexOf(k32);
    struct Case {
        std::string dict;
        bool ok;
        int keyLength;
        CipherKind cipher;
    };
    const Case cases[] = {
        {"<< /V 1 /R 2 /P -4 /O " + o + " /U " + u + " >>", true, 5, CipherKind::Rc4},
        {"<< /V 2 /R 3 /Length 128 /P -4 /O " + o + " /U " + u + " >>", true, 16, CipherKind::Rc4},
        // A /Length below 40 bits would give no key: 5 bytes.
        {"<< /V 2 /R 3 /Length 7 /P -4 /O " + o + " /U " + u + " >>", true, 5, CipherKind::Rc4},
        // U of 48 bytes with revision 3 is refused.
        {"<< /V 2 /R 3 /Length 128 /P -4 /O " + o + " /U " + hexOf(k48) + " >>", false, 0,
         CipherKind::Rc4},
        // Crypt filters: the /Length of a filter is bytes up to 16, bits above.
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /AESV2 /Length 128 >> >> /StmF /StdCF /StrF /StdCF >>",
         true, 16, CipherKind::Aes128},
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>",
         true, 16, CipherKind::Aes128},
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /AESV2 /Length 5 >> >> /StmF /StdCF /StrF /StdCF >>",
         true, 16, CipherKind::Aes128},
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /V2 /Length 40 >> >> /StmF /StdCF /StrF /StdCF >>",
         true, 5, CipherKind::Rc4},
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /None >> >> /StmF /StdCF /StrF /StdCF >>",
         false, 0, CipherKind::Rc4},
        {"<< /V 5 /R 5 /P -4 /O " + hexOf(k48) + " /U " + hexOf(k48) + " /OE " + o + " /UE " +
             u + " /CF << /StdCF << /CFM /AESV3 /Length 16 >> >> /StmF /StdCF /StrF /StdCF >>",
         true, 32, CipherKind::Aes256},
        // Revision 6 stays refused.
        {"<< /V 5 /R 6 /P -4 /O " + hexOf(k48) + " /U " + hexOf(k48) + " /OE " + o + " /UE " +
             u + " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF >>",
         false, 0, CipherKind::Rc4},
    };
    for (const Case& c : cases) {
        auto h = handlerFor(c.dict);
        EXPECT_EQ(h->isOk(), c.ok) << c.dict;
        // A refused handler also fails authorize when given no password.
        if (!c.ok) {
            EXPECT_FALSE(h->authorize(nullptr));
            continue;
        }
        // Key length and cipher are checked only for dictionaries the handler accepts.
        EXPECT_EQ(h->fileKeyLength(), c.keyLength) << c.dict;
        EXPECT_EQ(h->cipherKind(), c.cipher) << c.dict;
    }
    // With both /StmF and /StrF set to Identity, the handler reports itself plain even though /CF
    // names an AES filter.
    auto identity = handlerFor("<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
                               " /CF << /StdCF << /CFM /AESV2 >> >> /StmF /Identity /StrF /Identity >>");
    EXPECT_TRUE(identity->isPlain());
}

// /StmF and /StrF may name different crypt filters: /Identity leaves its kind as written and
// the other kind decides the cipher and key; two real filters must agree on the method.
TEST(StandardSecurityHandler, StreamsAndStringsByTheirOwnFilters) {
    // head and v5 leave the outer dictionary open, so each case appends /CF and the filter names.
    // aes and mixed likewise leave /CF open, so a case can add a filter before closing it with
    // ">>".
    const std::string head = "<< /V 4 /R 4 /P -4 /O " + hexOf(k32) + " /U " + hexOf(k32);
    const std::string v5 = "<< /V 5 /R 5 /P -4 /O " + hexOf(k48) + " /U " + hexOf(k48) + " /OE " +
                           hexOf(k32) + " /UE " + hexOf(k32);
    // Filter A gives its length in bytes (16) and B gives none; both still yield a 16-byte AES
    // key.
    const std::string aes = " /CF << /A << /CFM /AESV2 /Length 16 >> /B << /CFM /AESV2 >>";
    const std::string mixed = " /CF << /A << /CFM /AESV2 >> /R << /CFM /V2 /Length 128 >>";
    struct Case {
        std::string dict;
        bool supported;
        CipherKind cipher;
        int keyLength;
        bool streams, strings;
    };
    // In the fifth case the top-level /Length 40 sets the key for filter S, which has no length of
    // its own: 40 bits, 5 bytes.
    const Case cases[] = {
        {head + aes + " >> /StmF /A /StrF /Identity >>", true, CipherKind::Aes128, 16, true, false},
        {head + aes + " >> /StmF /Identity /StrF /B >>", true, CipherKind::Aes128, 16, false, true},
        {head + aes + " >> /StmF /A /StrF /B >>", true, CipherKind::Aes128, 16, true, true},
        {head + mixed + " >> /StmF /Identity /StrF /R >>", true, CipherKind::Rc4, 16, false, true},
        {head + " /Length 40" + mixed + " /S << /CFM /V2 >> >> /StmF /S /StrF /Identity >>", true,
         CipherKind::Rc4, 5, true, false},
        {v5 + " /CF << /A << /CFM /AESV3 >> >> /StmF /A /StrF /Identity >>", true,
         CipherKind::Aes256, 32, true, false},
        // Not supported: two methods, an unknown method or a missing filter on either side.
        {head + mixed + " >> /StmF /A /StrF /R >>", false},
        {head + mixed + " >> /StmF /R /StrF /A >>", false},
        {head + " /CF << /A << /CFM /None >> >> /StmF /A /StrF /Identity >>", false},
        {head + " /CF << /A << /CFM /None >> >> /StmF /Identity /StrF /A >>", false},
        {head + aes + " /N << /CFM /None >> >> /StmF /A /StrF /N >>", false},
        {head + aes + " >> /StmF /Identity /StrF /Missing >>", false},
        {head + aes + " >> /StmF /Missing /StrF /A >>", false},
    };
    // In every case at least one side names a real filter, so none is plain. isOk and isSupported
    // agree throughout this table.
    for (const Case& c : cases) {
        auto h = handlerFor(c.dict);
        EXPECT_EQ(h->isOk(), c.supported) << c.dict;
        EXPECT_EQ(h->isSupported(), c.supported) << c.dict;
        EXPECT_FALSE(h->isPlain()) << c.dict;
        if (!c.supported) continue;
        EXPECT_EQ(h->cipherKind(), c.cipher) << c.dict;
        EXPECT_EQ(h->fileKeyLength(), c.keyLength) << c.dict;
        EXPECT_EQ(h->encryptsStreams(), c.streams) << c.dict;
        EXPECT_EQ(h->encryptsStrings(), c.strings) << c.dict;
    }
}

// Kinds the handler does not implement are refused as not supported, whatever the passwords;
// a malformed dictionary of a known kind stays a matter of passwords (refused, supported).
TEST(StandardSecurityHandler, UnknownKindsAreNotSupported) {
    const std::string o = hexOf(k32), u = hexOf(k32), o48 = hexOf(k48);
    const std::string r6 = "<< /V 5 /R 6 /P -4 /O " + o48 + " /U " + o48 + " /OE " + o + " /UE " +
                           u + " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF" +
                           " /StrF /StdCF >>";
    struct Case {
        std::string dict;
        bool supported;
    };
    // Revisions 6, 7 and 1, /V 3 and /CFM /None are kinds the handler lacks. The last two are
    // known kinds that are malformed: a 48-byte /U at revision 3, and no /O.
    const Case cases[] = {
        {r6, false},
        {"<< /V 5 /R 7 /P -4 /O " + o48 + " /U " + o48 + " >>", false},
        {"<< /V 1 /R 1 /P -4 /O " + o + " /U " + u + " >>", false},
        {"<< /V 3 /R 3 /P -4 /O " + o + " /U " + u + " >>", false},
        {"<< /V 4 /R 4 /P -4 /O " + o + " /U " + u +
             " /CF << /StdCF << /CFM /None >> >> /StmF /StdCF /StrF /StdCF >>",
         false},
        {"<< /V 2 /R 3 /Length 128 /P -4 /O " + o + " /U " + o48 + " >>", true},
        {"<< /V 2 /R 3 /P -4 /U " + u + " >>", true},
    };
    for (const Case& c : cases) {
        auto h = handlerFor(c.dict);
        EXPECT_FALSE(h->isOk()) << c.dict;
        EXPECT_EQ(h->isSupported(), c.supported) << c.dict;
    }
    // At document level a kind the handler lacks gives UnsupportedEncryption, while a malformed
    // known kind gives Encrypted. substr(3) drops the leading "<< " so r6's entries join the
    // /Encrypt dictionary.
    TempDir dir;
    auto doc =
        openBytes(dir, makePdf(simpleObjects(), "/Encrypt << /Filter /Standard " + r6.substr(3)));
    EXPECT_EQ(doc->errorCode(), DocOpenError::UnsupportedEncryption);
    const std::string noO = "/Encrypt << /Filter /Standard /V 2 /R 3 /P -4 /U " + u + " >>";
    auto broken = openBytes(dir, makePdf(simpleObjects(), noO));
    EXPECT_EQ(broken->errorCode(), DocOpenError::Encrypted);
}

// /Filter must be the name Standard; a string with the same text counts as another handler.
TEST(StandardSecurityHandler, FiltersOtherThanStandardAreNotSupported) {
    TempDir dir;
    const std::string o = hexOf(k32);
    for (const char* filter : {"/Other", "(Standard)"}) {
        auto doc = openBytes(dir, makePdf(simpleObjects(),
                                          std::string("/Encrypt << /Filter ") + filter +
                                              " /V 1 /R 2 /P -4 /O " + o + " /U " + o + " >>"));
        EXPECT_EQ(doc->errorCode(), DocOpenError::UnsupportedEncryption) << filter;
    }
    // Identity crypt filters: read as not encrypted, no password needed.
    auto plain = openBytes(dir, makePdf(simpleObjects(), "/Encrypt << /Filter /Standard /V 4 /R 4 /P -4 /O " + o +
                                                            " /U " + o + " /CF << /StdCF << /CFM /AESV2 >> >>"
                                                            " /StmF /Identity /StrF /Identity >>"));
    ASSERT_TRUE(plain->isOk());
    EXPECT_FALSE(plain->xref()->isEncrypted());
}

TEST(DecryptingStream, AesPaddingAndObjectKeys) {
    uint8_t key[16];
    // A fixed 16-byte file key made of i*7 for each byte.
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i * 7);
    // The object key for AES-128: MD5 of key, number (3 bytes), generation (2) and "sAlT".
    uint8_t input[25];
    std::memcpy(input, key, 16);
    // Object number 7 as three low-byte-first bytes, generation 0 as two, then the four-byte salt.
    const uint8_t tail[9] = {7, 0, 0, 0, 0, 's', 'A', 'l', 'T'};
    std::memcpy(input + 16, tail, 9);
    uint8_t objectKey[16];
    md5Digest(input, 25, objectKey);
    // Prefixes a fixed IV of 0x11 bytes and encrypts with CBC. The caller supplies the padding, so
    // plain must be a multiple of 16 bytes.
    auto encrypt = [&](const std::string& plain) {
        std::string iv(16, '\x11');
        std::string out(plain.size(), '\0');
        aes_cbc_encrypt(objectKey, 16, reinterpret_cast<const uint8_t*>(iv.data()),
                        reinterpret_cast<const uint8_t*>(plain.data()),
                        reinterpret_cast<uint8_t*>(out.data()), plain.size());
        return iv + out;
    };
    // One block of padding only: the empty string.
    EXPECT_EQ(decrypt(encrypt(std::string(16, '\x10')), CipherKind::Aes128, key, 16), "");
    // Fifteen characters plus a final 0x01 fill one block, and exactly one padding byte is
    // removed.
    EXPECT_EQ(decrypt(encrypt("hello world!!!!" + std::string(1, '\x01')), CipherKind::Aes128, key, 16),
              "hello world!!!!");
    // A last byte of 0 or 17 removes a whole block.
    for (char bad : {'\x00', '\x11'})
        EXPECT_EQ(decrypt(encrypt(std::string(16, 'x') + std::string(15, 'y') + bad),
                          CipherKind::Aes128, key, 16),
                  std::string(16, 'x'));
    // A truncated stream ends at its last whole block; less than a vector gives nothing.
    std::string two = encrypt(std::string(32, 'z'));
    // 40 bytes are the 16-byte IV plus 24 more, of which one whole 16-byte block decrypts. Ten
    // bytes do not even fill the IV.
    EXPECT_EQ(decrypt(two.substr(0, 40), CipherKind::Aes128, key, 16), std::string(16, 'z'));
    EXPECT_EQ(decrypt(two.substr(0, 10), CipherKind::Aes128, key, 16), "");
    // RC4 is its own inverse, under the key of min(length + 5, 16) bytes.
    std::string data = "some stream bytes";
    // With a key length of 5, the object key is min(5+5, 16) = 10 bytes. Applying RC4 a second
    // time restores the input.
    std::string once = decrypt(data, CipherKind::Rc4, key, 5);
    EXPECT_NE(once, data);
    EXPECT_EQ(decrypt(once, CipherKind::Rc4, key, 5), data);
}
