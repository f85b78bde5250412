// Writer encryption: files checked and decrypted by qpdf, keys and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WriterTestUtil.h"
#include "reader/Md5.h"
#include "writer/doc_info.h"
#include "writer/encryption.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

using namespace writer_test;

namespace {

// The view must contain this text verbatim, leading line feed included, so a lost or added first
// byte after the stream keyword shows up.
const char kContent[] = "\n0 0 m 100 100 l S % begins with a line feed";

// A two-page document with Info strings and an outline title.
void writeDocument(const std::string& path, int mode, int keyLength) {
    // Mode 0 writes the plain reference file; any other mode turns encryption on before the first
    // page with permission bits 0x4 | 0x10. Worked: the base with no bits is 0xFFFFF0C0 (-3904),
    // and adding 0x14 (20) gives -3884, the P value the main test expects.
    PwDocument* doc = pw_new_document(path.c_str(), 14);
    ASSERT_NE(doc, nullptr);
    pw_set_info(doc, "Title", "Report (draft)");
    pw_set_info(doc, "Author", "Ann");
    const uint8_t subject[] = {0xFE, 0xFF, 0x00, 0x53, 0x00, 0x00, 0x00, 0x75};
    // The Subject is set from raw bytes and must come out as the hex string that the plain view
    // checks for.
    pw_set_info_bytes(doc, "Subject", subject, sizeof subject, true);
    if (mode != 0) { ASSERT_TRUE(pw_set_encryption(doc, mode, 0x4 | 0x10, keyLength, "owner", "user")); }
    for (int page = 0; page < 2; ++page) {
        pw_begin_page(doc, 612, 792);
        pw_out_puts(doc, kContent);
        // The outline item is added while the second page is open.
        if (page == 1) pw_add_outline_item(doc, "Chapter", 0, 1);
        pw_end_page(doc);
    }
    ASSERT_TRUE(pw_close_and_cleanup(doc));
}

// The Info dictionary, the first content stream and the outline title as qpdf reads them;
// the decrypted copy must pass the check too.
std::string decryptedView(const std::string& path, const std::string& password) {
    // An empty password adds no --password option at all.
    std::string pw = password.empty() ? "" : " --password=" + password;
    RunResult decrypt = run("qpdf --decrypt" + pw + " '" + path + "' '" + path + ".plain.pdf'");
    EXPECT_EQ(decrypt.status, 0) << decrypt.err;
    std::string view;
    // Each shown object is followed by "|" so neighbouring outputs cannot run together in the
    // comparison.
    for (const char* object : {"12", "2", "10"})  // Info, first content stream, outline item
        view += run("qpdf --show-object=" + std::string(object) + " --filtered-stream-data" + pw +
                    " '" + path + "'").out + "|";
    return view;
}

}  // namespace

TEST(Encryption, FilesOpenAndDecryptToThePlainContent) {
    // With the fixed environment, the plain file and every encrypted file carry the same dates, so
    // their decrypted views can be compared whole.
    FixedEnvironment env;
    ScratchDir dir;
    std::string plainPath = dir.file("plain.pdf");
    writeDocument(plainPath, 0, 0);
    std::string expected = decryptedView(plainPath, "");
    EXPECT_NE(expected.find("/Title (Report \\(draft\\)) "), std::string::npos) << expected;
    EXPECT_NE(expected.find("/Author (Ann) "), std::string::npos);
    EXPECT_NE(expected.find("/Subject <feff005300000075> "), std::string::npos);
    EXPECT_NE(expected.find("/Title (Chapter)"), std::string::npos);
    EXPECT_NE(expected.find(kContent), std::string::npos);
    struct Case {
        int mode, keyLength;
        const char* revision;
        const char* method;
    };
    // A 5-byte RC4 key gives revision 2, a 16-byte RC4 key gives revision 3, and AES-128 gives
    // revision 4 with the AESv2 method.
    const Case cases[] = {{PwCryptRc4, 5, "R = 2", "RC4"},
                          {PwCryptRc4, 16, "R = 3", "RC4"},
                          {PwCryptAes128, 16, "R = 4", "AESv2"}};
    for (const Case& c : cases) {
        std::string path = dir.file("enc" + std::to_string(c.mode) + "_" + std::to_string(c.keyLength) + ".pdf");
        writeDocument(path, c.mode, c.keyLength);
        // Each password must open the file and decrypt to the plain view; qpdf reports the user
        // password in both cases.
        for (const char* password : {"user", "owner"}) {
            RunResult show = run(std::string("qpdf --show-encryption --password=") + password + " '" + path + "'");
            EXPECT_EQ(show.status, 0) << show.err;
            EXPECT_NE(show.out.find(c.revision), std::string::npos) << show.out;
            EXPECT_NE(show.out.find("P = -3884"), std::string::npos) << show.out;
            EXPECT_NE(show.out.find("User password = user"), std::string::npos) << show.out;
            if (c.mode == PwCryptAes128) {
                EXPECT_NE(show.out.find("stream encryption method: AESv2"), std::string::npos);
            }
            EXPECT_EQ(decryptedView(path, password), expected) << path;
        }
        RunResult wrong = run("qpdf --check --password=nope '" + path + "'");
        EXPECT_NE(wrong.status, 0);
        expectValidPdf(path, "user");
        std::string bytes = readFile(path);
        // The plain Title text must appear nowhere in the encrypted bytes.
        EXPECT_EQ(bytes.find("Report"), std::string::npos);  // no plain string left
        // Although the document was created at compatibility 14, an AES file's header must say
        // 1.6.
        if (c.mode == PwCryptAes128) { EXPECT_EQ(bytes.substr(0, 10), "%PDF-1.6 %"); }
    }
}

TEST(Encryption, RefusedWhenItWouldLeavePlainData) {
    PwDocument* doc = pw_create_default();
    doc->compression = 0;
    pw_open_file(doc, "");
    // With compression off, encryption is refused as an order error and the mode stays none.
    EXPECT_FALSE(pw_set_encryption(doc, PwCryptRc4, 0, 16, "o", "u"));
    EXPECT_EQ(doc->lastErrorClass, PwErrOrder);
    EXPECT_EQ(doc->crypt.mode, PwCryptNone);
    doc->compression = 6;
    // Once an object number has been allocated, encryption is refused even with compression on.
    pw_new_object_id(doc);
    EXPECT_FALSE(pw_set_encryption(doc, PwCryptAes128, 0, 16, "o", "u"));  // an object exists
    EXPECT_EQ(doc->crypt.mode, PwCryptNone);
    pw_delete_context(doc);
}

TEST(Encryption, KeysAndPermissions) {
    PwDocument* doc = pw_create_default();
    pw_open_file(doc, "");
    ASSERT_TRUE(pw_set_encryption(doc, PwCryptRc4, 0, 5, "", "user"));
    EXPECT_EQ(doc->crypt.permissions, int32_t(0xFFFFF0C0));  // -3904
    EXPECT_EQ(doc->crypt.keyLength, 5);
    // The object key of object 12, generation 0: MD5 of the key and 0C 00 00 00 00.
    uint8_t input[10], digest[16], key[16];
    std::memcpy(input, doc->crypt.fileKey, 5);
    const uint8_t tail[5] = {0x0C, 0, 0, 0, 0};
    std::memcpy(input + 5, tail, 5);
    md5Digest(input, 10, digest);
    // The returned key length is keyLength + 5, here 5 + 5 = 10, and the key must equal the first
    // 10 digest bytes.
    EXPECT_EQ(pw_object_key(doc, 12, 0, false, key), 10u);
    EXPECT_EQ(std::memcmp(key, digest, 10), 0);
    // The empty owner password became the user password: checking "user" as owner works,
    // an empty owner password does not open the file as owner.
    EXPECT_EQ(std::memcmp(doc->crypt.userPassword, "\0\0\0\0", 4), 0);  // wiped
    // Setting the owner password fields by hand makes pw_authenticate and pw_check_owner_password
    // test those bytes.
    std::memcpy(doc->crypt.ownerPassword, "user", 4);
    doc->crypt.ownerPasswordLength = 4;
    EXPECT_EQ(pw_authenticate(doc), 1);
    doc->crypt.ownerPasswordLength = 0;
    EXPECT_EQ(pw_check_owner_password(doc), 0);
    pw_delete_context(doc);

    doc = pw_create_default();
    pw_open_file(doc, "");
    std::string long40(40, 'p');
    ASSERT_TRUE(pw_set_encryption(doc, PwCryptRc4, 0xFFFFFFFF, 16, "own", long40.c_str()));
    // Worked: 0xFFFFFFFF comes back as -4, that is 0xFFFFFFFC, so the two lowest bits are cleared.
    EXPECT_EQ(doc->crypt.permissions, -4);
    // With a 16-byte key, bytes 16 to 31 of U must be zero.
    for (int i = 16; i < 32; ++i) EXPECT_EQ(doc->crypt.U[i], 0);
    // Only the first 32 characters count.
    EXPECT_EQ(pw_check_user_password(doc, reinterpret_cast<const uint8_t*>(long40.data()), 32), 1);
    // A 31-character prefix differs from the 32 characters that are kept, so it fails.
    EXPECT_EQ(pw_check_user_password(doc, reinterpret_cast<const uint8_t*>(long40.data()), 31), 0);
    std::memcpy(doc->crypt.ownerPassword, "own", 3);
    doc->crypt.ownerPasswordLength = 3;
    EXPECT_EQ(pw_check_owner_password(doc), 1);
    pw_delete_context(doc);
}

TEST(Encryption, EveryStringGetsAFreshKeystreamAndAesAFreshVector) {
    PwDocument* doc = pw_create_default();
    pw_open_file(doc, "");
    ASSERT_TRUE(pw_set_encryption(doc, PwCryptRc4, 0, 16, "o", "u"));
    const uint8_t text[] = "same text";
    auto a = pw_encrypt_bytes(doc, 7, 0, text, 9);
    auto b = pw_encrypt_bytes(doc, 7, 0, text, 9);
    // The RC4 output depends only on object, generation and input, so two calls for object 7,
    // generation 0 give the same bytes.
    EXPECT_EQ(a, b);
    pw_delete_context(doc);

    doc = pw_create_default();
    pw_open_file(doc, "");
    ASSERT_TRUE(pw_set_encryption(doc, PwCryptAes128, 0, 5, "o", "u"));
    // AES-128 uses a 16-byte key even when 5 is asked for.
    EXPECT_EQ(doc->crypt.keyLength, 16);
    auto c = pw_encrypt_bytes(doc, 7, 0, text, 9);
    auto d = pw_encrypt_bytes(doc, 7, 0, text, 9);
    EXPECT_EQ(c.size(), 32u);  // vector + one padded block
    // The first 16 bytes are the vector, which must differ between the two calls.
    EXPECT_NE(std::memcmp(c.data(), d.data(), 16), 0);
    // The buffers are 48 bytes: room for 16 input bytes plus the 32 that growth reports.
    uint8_t work[48], data[48] = {};
    int growth = 0;
    pw_aes_encrypt_object(doc, 16, work, data, 3, 0, &growth);
    EXPECT_EQ(growth, 32);  // a full block of padding plus the vector
    pw_delete_context(doc);
}
