/*
 * Exercises the platform layer's free functions against real files, processes and system tools.
 * Each test that touches the disk works inside its own TempFolder, which is removed with its
 * contents afterward. The tests cover path splitting and normalisation, file-type and symlink
 * queries, directory listing and folder creation, timers, temp files, rename and remove, charset
 * conversion, buffer wiping, console output and installed-font lookup. Charset conversion is
 * checked two ways: against fixed byte expectations, and against what the system iconv program
 * produces for the same input. The time and random sources are replaced and then reset with
 * nullptr, because each source stays installed for later calls until it is replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "e2e/JobTestSupport.h"
#include "platform/Platform.h"

namespace {

// Opens in binary mode so the bytes come back exactly as stored, with no newline translation.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The drive part is always expected to be empty. The directory keeps its trailing slash. The
// extension starts at the last dot of the final component only, so "x.pdf.bak" splits into "x.pdf"
// and ".bak", and a dot in a folder name ("/a.b/c") gives no extension. A backslash is an ordinary
// character, not a separator.
TEST(Platform, SplitPath) {
    struct Case {
        const char* in;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"/a/b/c.pdf", "/a/b/", "c", ".pdf"}, {"c.pdf", "", "c", ".pdf"},
        {"/a/b/", "/a/b/", "", ""},           {"/a.b/c", "/a.b/", "c", ""},
        {"x.pdf.bak", "", "x.pdf", ".bak"},   {"a\\b.pdf", "", "a\\b", ".pdf"},
    };
    for (const Case& c : cases) {
        platform::PathParts p = platform::split_path(c.in);
        // Streaming c.in into each expectation names the failing input in the report.
        EXPECT_EQ(p.drive, "") << c.in;
        EXPECT_EQ(p.dir, c.dir) << c.in;
        EXPECT_EQ(p.fname, c.fname) << c.in;
        EXPECT_EQ(p.ext, c.ext) << c.in;
    }
}

// Collapses ".", "..", and doubled slashes. Relative inputs are joined to the current directory,
// and a trailing slash survives, so "d/" becomes cwd + "/d/" and the empty path becomes cwd + "/".
TEST(Platform, AbsolutePathIsNormalAndKeepsTrailingSlash) {
    std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/a/./b/../c.pdf", "/a/c.pdf"}, {"/a/b/", "/a/b/"},  {"/a//b", "/a/b"},
        {"x.pdf", cwd + "/x.pdf"},       {"d/", cwd + "/d/"}, {"", cwd + "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::absolute_path(c.in), c.out) << c.in;
    std::string long_name(3000, 'n');  // no length limit, no truncation
    EXPECT_EQ(platform::absolute_path("/t/" + long_name), "/t/" + long_name);
}

// The fixtures are a regular file, a fifo, a symlink to the file, and a symlink to a name that
// never exists. file_exists is true only for a regular file, even when reached through a link.
// path_exists is true for the dangling link itself. resolve_symlinks returns its input unchanged
// when there is no link or the target is missing.
TEST(Platform, FileAndFolderTests) {
    TempFolder dir;
    std::string file = dir.write("f.pdf", "x");
    std::string fifo = dir / "pipe.pdf";
    // ASSERT stops the test here, so no later check runs against a pipe that was never made.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = dir / "link.pdf";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    std::string dangling = dir / "dangling.pdf";
    // dir / "none" is never created, so this link stays dangling for the whole test.
    ASSERT_EQ(symlink((dir / "none").c_str(), dangling.c_str()), 0);

    EXPECT_TRUE(platform::file_exists(file));
    EXPECT_TRUE(platform::file_exists(link));
    EXPECT_FALSE(platform::file_exists(fifo));
    EXPECT_FALSE(platform::file_exists(dir.path()));
    EXPECT_FALSE(platform::file_exists(dangling));
    EXPECT_TRUE(platform::is_directory(dir.path()));
    EXPECT_TRUE(platform::is_directory(dir.path() + "/"));
    EXPECT_FALSE(platform::is_directory(file));
    // same_file compares the file each path reaches, so a link and its target count as the same,
    // while two distinct files do not.
    EXPECT_TRUE(platform::same_file(file, link));
    EXPECT_FALSE(platform::same_file(file, fifo));
    EXPECT_TRUE(platform::path_exists(dangling));
    EXPECT_FALSE(platform::path_exists(dir / "none"));
    EXPECT_EQ(platform::resolve_symlinks(link), file);
    EXPECT_EQ(platform::resolve_symlinks(file), file);
    EXPECT_EQ(platform::resolve_symlinks(dangling), dangling);
    EXPECT_TRUE(platform::is_writable_file(file));
    // A missing path is not writable, and the check must not create it.
    EXPECT_FALSE(platform::is_writable_file(dir / "none"));
}

// The names are sorted by raw byte value: digits before uppercase before lowercase, and "10.pdf"
// before "2.pdf" because '1' < '2'. Subfolders are listed alongside files. A missing folder yields
// an empty list rather than an error.
TEST(Platform, ListDirectorySortsByteOrder) {
    TempFolder dir;
    for (const char* name : {"b.pdf", "a.pdf", "B.pdf", "10.pdf", "2.pdf"}) dir.write(name, "");
    std::filesystem::create_directory(dir / "sub");
    std::vector<std::string> expected = {"10.pdf", "2.pdf", "B.pdf", "a.pdf", "b.pdf", "sub"};
    EXPECT_EQ(platform::list_directory(dir.path()), expected);
    EXPECT_TRUE(platform::list_directory(dir / "missing").empty());
}

TEST(Platform, CreateFoldersForMakesEveryFolderBeforeTheLastSlash) {
    TempFolder dir;
    // Only the folders before the last slash are made ("a/b"); c.pdf itself is not created.
    platform::create_folders_for(dir / "a/b/c.pdf");
    EXPECT_TRUE(platform::is_directory(dir / "a/b"));
    EXPECT_FALSE(platform::path_exists(dir / "a/b/c.pdf"));
    // With a trailing slash, every component counts as a folder, so both x and x/y are made.
    platform::create_folders_for(dir / "x/y/");
    EXPECT_TRUE(platform::is_directory(dir / "x/y"));
    platform::create_folders_for(dir / "x/y/");  // existing folders are fine
    EXPECT_TRUE(platform::is_directory(dir / "x/y"));
}

TEST(Platform, ProgramPathIsThisTestProgram) {
    // Comparing through same_file with /proc/self/exe means symlinks in either path do not affect
    // the result.
    std::string self = platform::program_path();
    EXPECT_EQ(self.front(), '/');
    EXPECT_TRUE(platform::same_file(self, "/proc/self/exe"));
}

TEST(Platform, TickCountAdvances) {
    // The test sleeps for 20 ms and accepts 15 to under 5000 ticks. That allows for a coarse timer
    // and a slow machine while still proving the counter moves in milliseconds.
    uint32_t start = platform::tick_count();
    usleep(20000);
    // Unsigned subtraction gives the true gap across a wrap: a start of 0xFFFFFFF0 and a now of
    // 0x00000004 give 20.
    uint32_t elapsed = platform::tick_count() - start;  // wraps correctly in uint32
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(Platform, TimeAndRandomSourcesAreReplaceable) {
    platform::LocalTime fixed;
    fixed.year = 2001;
    fixed.month = 2;
    fixed.day = 3;
    // The lambda captures fixed by value, so it keeps returning the same date after this scope.
    platform::set_time_source([fixed] { return fixed; });
    EXPECT_EQ(platform::local_time().year, 2001);
    // nullptr restores the system clock. The real clock must then give a plausible year and a
    // month in 1..12.
    platform::set_time_source(nullptr);
    platform::LocalTime now = platform::local_time();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);

    // While installed, the replacement fills every requested byte, so both the first and the last
    // byte of the buffer show 7.
    platform::set_random_source([](uint8_t* out, size_t n) { std::fill(out, out + n, 7); });
    uint8_t bytes[16];
    platform::random_bytes(bytes, sizeof bytes);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[15], 7);
    platform::set_random_source(nullptr);
    uint8_t a[32] = {}, b[32] = {};
    platform::random_bytes(a, sizeof a);
    platform::random_bytes(b, sizeof b);
    // After the reset, two 32-byte draws from the real source are expected to differ; an
    // accidental match is practically impossible.
    EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
}

TEST(Platform, TempFileIsNewPrivateAndGetsNewFileMode) {
    TempFolder dir;
    std::string first, second;
    // The folder is given once without and once with a trailing slash. Both forms must work, and
    // the returned name lands directly in the folder and starts with the prefix.
    int fd1 = platform::create_temp_file(dir.path(), "out-", first);
    int fd2 = platform::create_temp_file(dir.path() + "/", "out-", second);
    ASSERT_GE(fd1, 0);
    ASSERT_GE(fd2, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::split_path(first).dir, dir.path() + "/");
    EXPECT_EQ(platform::split_path(first).fname.rfind("out-", 0), 0u);
    struct stat st;
    ASSERT_EQ(fstat(fd1, &st), 0);
    // A fresh temp file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // With umask 027, a new file would get 0666 & ~027 = 0640, and set_new_file_mode is expected
    // to apply exactly that. The old mask is restored immediately, because the umask is
    // process-wide.
    mode_t old_mask = umask(027);
    EXPECT_TRUE(platform::set_new_file_mode(fd1));
    umask(old_mask);
    ASSERT_EQ(fstat(fd1, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(platform::close_file(fd1));
    EXPECT_TRUE(platform::close_file(fd2));
    // fd2 was already closed on the line before, so a second close reports failure.
    EXPECT_FALSE(platform::close_file(fd2));
    // A folder that does not exist gives -1 instead of a descriptor.
    EXPECT_EQ(platform::create_temp_file(dir / "missing", "x", first), -1);
}

// rename_file replaces an existing target: b held "old" and afterward holds "new". Once the source
// is gone, a second rename fails. remove_file fails on a missing file and on a folder.
TEST(Platform, RenameAndRemove) {
    TempFolder dir;
    std::string from = dir.write("a", "new");
    std::string to = dir.write("b", "old");
    EXPECT_TRUE(platform::rename_file(from, to));
    EXPECT_EQ(read_file(to), "new");
    EXPECT_FALSE(platform::path_exists(from));
    EXPECT_FALSE(platform::rename_file(from, to));
    EXPECT_TRUE(platform::remove_file(to));
    EXPECT_FALSE(platform::remove_file(to));
    EXPECT_FALSE(platform::remove_file(dir.path()));  // never a folder
}

// With lossy false, a character the target lacks makes the whole call fail. With lossy true, each
// such character becomes one "?". The table shows that the count is per character, not per byte: a
// four-byte sequence or a surrogate pair gives one "?", while two stray continuation bytes give
// two.
TEST(Platform, ConvertCharset) {
    std::string out;
    EXPECT_TRUE(
        platform::convert_charset("UTF-8", "CP1252", "caf\xc3\xa9 \xe2\x82\xac", out, false));
    EXPECT_EQ(out, "caf\xe9 \x80");
    EXPECT_TRUE(platform::convert_charset("CP1252", "UTF-16BE", "A\x80", out, false));
    // The length is given explicitly because the expected output contains a NUL byte, where a C
    // string would stop.
    EXPECT_EQ(out, std::string("\0A\x20\xac", 4));
    // A character CP1252 lacks: refused, or one "?" per character when lossy.
    EXPECT_FALSE(platform::convert_charset("UTF-8", "CP1252", "a\xe4\xb8\x80", out, false));
    struct {
        const char* from;
        std::string in;
        std::string out;
    } lossy[] = {
        {"UTF-8",
         "a\xe4\xb8\x80"
         "b",
         "a?b"},
        {"UTF-8",
         "a\xf0\x9f\x98\x80"
         "b",
         "a?b"},  // four-byte sequence
        {"UTF-8",
         "a\x80\x80"
         "b",
         "a??b"},                      // stray continuation bytes
        {"UTF-8", "a\xe4\xb8", "a?"},  // cut at the end
        {"UTF-16BE", std::string("\0a\x4e\x00\0b", 6), "a?b"},
        {"UTF-16BE", std::string("\0a\xd8\x3d\xde\x00\0b", 8), "a?b"},  // surrogate pair
        {"UTF-16LE",
         std::string("a\0\x3d\xd8\x00\xde"
                     "b\0",
                     8),
         "a?b"},
        // A surrogate without its partner is one "?" and keeps the character after it.
        {"UTF-16BE", std::string("\0a\xd8\x3d\0b\0c", 8), "a?bc"},
        {"UTF-16LE",
         std::string("a\0\x3d\xd8"
                     "b\0c\0",
                     8),
         "a?bc"},
        {"UTF-16BE", std::string("\0a\xde\x00\0b", 6), "a?b"},
        {"UTF-16BE", std::string("\0a\xd8\x3d\xd8\x3d\xde\x00\0b", 10), "a??b"},
        {"UTF-16BE", std::string("\0a\xd8\x3d", 4), "a?"},
    };
    for (auto& c : lossy) {
        // Streaming c.out identifies which case failed.
        EXPECT_TRUE(platform::convert_charset(c.from, "CP1252", c.in, out, true)) << c.out;
        EXPECT_EQ(out, c.out);
    }
    // An unknown charset name fails even in lossy mode.
    EXPECT_FALSE(platform::convert_charset("UTF-8", "NO-SUCH-CHARSET", "a", out, true));
}

namespace {
// The system's iconv program converting bytes (the oracle); "" when it fails.
std::string iconv_program(const TempFolder& dir, const std::string& from, const std::string& to,
                          const std::string& bytes, bool skip_invalid = false) {
    // Every call rewrites the same "in" file. The arguments are shell-quoted, and -c asks iconv to
    // drop what it cannot convert.
    const std::string in = dir.write("in", bytes);
    const jobtest::CommandResult r = jobtest::run_command(
        "iconv -f " + jobtest::shell_quote(from) + " -t " + jobtest::shell_quote(to) +
        (skip_invalid ? " -c " : " ") + jobtest::shell_quote(in));
    // A failed run and an empty conversion both give "", so callers assert a non-empty result.
    return r.status == 0 ? r.out : "";
}
}  // namespace

// Each character that a lossy conversion cannot take is one "?" in the middle of the text: the
// output is what the iconv program makes of the input with a "?" of the source character set in
// its place (wide targets get a wide "?" and keep the characters after it, one byte-order mark,
// a stateful target shifting back to its initial state before the "?"), and the iconv program
// skipping what it cannot take (-c) skips the same pieces (but for input cut at the end).
TEST(Platform, ConvertCharsetReplacesWholeCharacters) {
    // A run of input bytes; bad marks a piece that the conversion cannot take.
    struct Piece {
        std::string bytes;
        bool bad;
    };
    const std::vector<Piece> cp932_invalid = {{"AB", false}, {"\x81", true}, {" CDE", false}};
    const std::vector<Piece> surrogate = {
        {std::string("\0a", 2), false}, {"\xd8\x3d", true}, {std::string("\0b\0c", 4), false}};
    const struct {
        const char* from;
        const char* to;
        std::vector<Piece> pieces;
        bool cut = false;  // cut in a character at the end, which iconv -c refuses too
    } cases[] = {
        {"CP932", "UTF-32BE", cp932_invalid},
        {"CP932", "UTF-16BE", cp932_invalid},
        {"CP932", "UTF-8", cp932_invalid},
        {"CP932", "CP1252", cp932_invalid},
        {"CP932", "UTF-16", cp932_invalid},
        {"CP932", "UTF-32", cp932_invalid},
        {"UTF-16BE", "UTF-16BE", surrogate},
        {"UTF-16BE", "UTF-32LE", surrogate},
        {"UTF-8", "UTF-32BE", {{"a", false}, {"\xe4\xb8", true}}, true},
        {"CP932", "UTF-16LE", {{"A\x87\x40", false}, {"\x81", true}, {" B", false}}},
        {"CP932", "ISO-2022-JP", {{"\x93\xfa", false}, {"\x81", true}, {" \x96\x7b", false}}},
        // Double-byte characters the target lacks, whose trail bytes read alone are "@" and "{".
        {"CP932", "ISO-2022-JP", {{"A", false}, {"\x87\x40", true}, {"B", false}}},
        {"CP932", "ISO-2022-JP", {{"\x93\xfa", false}, {"\x87\x40", true}, {"\x96\x7b", false}}},
        {"CP932", "CP1252", {{"A", false}, {"\x93\xfa", true}, {"\x96\x7b", true}, {"B", false}}},
        {"CP932", "UTF-16", {{"A", false}, {"\xfd", true}, {"\x93\xfa", false}}},
        {"GBK", "CP1252", {{"A\x80", false}, {"\xd6\xd0", true}, {"B", false}}},
        {"GBK", "ISO-2022-JP", {{"\xc8\xd5", false}, {"\xa2\xd9", true}, {"\xd6\xd0", false}}},
        {"EUC-KR", "ISO-2022-JP", {{"\xec\xed", false}, {"\xc7\xd1", true}, {"B", false}}},
        {"GBK", "UTF-32", {{"A", false}, {"\xc7", true}, {" \xd6\xd0", false}}},
        {"UTF-8", "ISO-2022-JP", {{"\xe6\x97\xa5", false}, {"\xf0\x9f\x98\x80", true}}},
        // A header written once at the start of the output.
        {"UTF-8",
         "ISO-2022-KR",
         {{"\xed\x95\x9c", false}, {"\xf0\x9f\x98\x80", true}, {"\xed\x95\x9c", false}}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        // "?" is encoded in the source charset so that it can stand in place of each bad piece
        // before conversion, letting iconv itself produce the expected lossy output.
        const std::string mark = iconv_program(dir, "UTF-8", c.from, "?");
        ASSERT_FALSE(mark.empty()) << c.from;
        std::string in, with_marks, without;
        // Builds three versions of the input: the raw bytes, a copy with each bad piece replaced
        // by the mark, and a copy with each bad piece dropped.
        for (const Piece& p : c.pieces) {
            in += p.bytes;
            with_marks += p.bad ? mark : p.bytes;
            if (!p.bad) without += p.bytes;
        }
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + with_marks);
        // This assertion keeps a failed iconv run from turning into an empty expectation that
        // would then be compared.
        const std::string expected = iconv_program(dir, c.from, c.to, with_marks);
        ASSERT_FALSE(expected.empty());
        // This cross-check confirms that iconv -c drops exactly the bad pieces, which shows the
        // pieces are split at real character boundaries. It is skipped for input cut at the end.
        if (!c.cut)
            EXPECT_EQ(iconv_program(dir, c.from, c.to, in, true),
                      iconv_program(dir, c.from, c.to, without));
        std::string out;
        // The strict call must refuse the input; the lossy call must succeed and match iconv's
        // output byte for byte.
        EXPECT_FALSE(platform::convert_charset(c.from, c.to, in, out, false));
        ASSERT_TRUE(platform::convert_charset(c.from, c.to, in, out, true));
        EXPECT_EQ(out, expected);
    }
    std::string out;
    ASSERT_TRUE(platform::convert_charset("CP932", "UTF-32BE", "AB\x81 CDE", out, true));
    // In UTF-32BE each character takes 4 bytes. "AB" fills bytes 0-7, so bytes 8-15 must be one
    // wide "?" followed by the space, proving the bad byte consumed nothing after it.
    EXPECT_EQ(out.substr(8, 8), std::string("\0\0\0?\0\0\0 ", 8));
}

TEST(Platform, SecureWipe) {
    char secret[] = "password";
    // sizeof includes the terminating NUL, so all 9 bytes must end up zero.
    platform::secure_wipe(secret, sizeof secret);
    for (char c : secret) EXPECT_EQ(c, 0);
}

TEST(Platform, ConsoleWriteKeepsExactBytes) {
    testing::internal::CaptureStdout();
    // The "\r\n" must not be translated, and "%s" must not be treated as a format.
    platform::console_write("a\r\nb%s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\r\nb%s\n");
}

TEST(Platform, InstalledFontsFromPrivateConfiguration) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu";
    ASSERT_TRUE(platform::is_directory(dejavu)) << "scripts/setup installs fonts-dejavu-core";
    TempFolder dir;
    // The private configuration lists only the DejaVu folder and puts the cache inside the temp
    // folder, so results come from that folder alone and no shared cache is written.
    std::string conf = dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                                   dejavu + "</dir><cachedir>" + dir.path() +
                                                   "/cache</cachedir></fontconfig>\n");
    std::vector<platform::InstalledFont> fonts = platform::list_installed_fonts(conf);
    ASSERT_FALSE(fonts.empty());
    bool found_sans = false;
    for (size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_EQ(fonts[i].file.rfind(dejavu, 0), 0u) << fonts[i].file;
        if (i > 0) {
            // Entries must be sorted by file path in non-decreasing order.
            EXPECT_LE(fonts[i - 1].file, fonts[i].file);
        }
        if (fonts[i].postscript_name == "DejaVuSans") {
            found_sans = true;
            EXPECT_EQ(fonts[i].family, "DejaVu Sans");
            EXPECT_EQ(fonts[i].format, "TrueType");
            EXPECT_EQ(fonts[i].index, 0);
        }
    }
    EXPECT_TRUE(found_sans);

    std::string empty_conf = dir.write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                                         dir.path() + "/none</dir></fontconfig>\n");
    // A configuration naming a missing folder yields no fonts, and so does a configuration file
    // that does not exist.
    EXPECT_TRUE(platform::list_installed_fonts(empty_conf).empty());
    EXPECT_TRUE(platform::list_installed_fonts(dir / "missing.conf").empty());
}

TEST(Platform, InstalledFontsFromDefaultConfiguration) {
    // This uses the system's default configuration, so the result depends on the fonts installed
    // on the machine.
    std::vector<platform::InstalledFont> fonts = platform::list_installed_fonts();
    bool found = false;
    for (const platform::InstalledFont& font : fonts) found |= font.family == "DejaVu Sans";
    EXPECT_TRUE(found) << "scripts/setup installs fonts-dejavu-core";
}

TEST(Platform, FindInstalledFontByExactName) {
    std::vector<platform::InstalledFont> fonts = {
        {"Demo Sans", "Bold", "Demo Sans Bold", "DemoSans-Bold", "/f/b.ttf", 0, "TrueType"},
        {"Demo Sans", "Regular", "Demo Sans Regular", "DemoSans", "/f/r.ttf", 0, "TrueType"},
        {"Demo Serif", "Italic", "Demo Serif Italic", "DemoSerif-Italic", "/f/i.ttf", 0, "CFF"},
        {"Other", "Regular", "Other", "", "/f/o.ttc", 2, "TrueType"},
    };
    struct {
        const char* name;
        const char* file;  // null: not found
    } cases[] = {
        {"DemoSans-Bold", "/f/b.ttf"}, {"demo sans bold", "/f/b.ttf"},
        {"Demo Sans", "/f/r.ttf"},     {"Demo Serif", "/f/i.ttf"},
        {"Other", "/f/o.ttc"},         {"Demo", nullptr},
        {"DemoSans-BoldX", nullptr},   {"", nullptr},
    };
    for (auto& c : cases) {
        platform::InstalledFont found;
        bool ok = platform::find_installed_font(fonts, c.name, found);
        EXPECT_EQ(ok, c.file != nullptr) << c.name;
        // The c.file check guards against streaming a null pointer when a lookup succeeds
        // unexpectedly.
        if (ok && c.file) {
            EXPECT_EQ(found.file, c.file) << c.name;
        }
    }
}
