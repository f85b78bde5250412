/*
 * Checks that reportError fills indexed placeholders and hands category, position and message to a
 * capturing hook, and that with QUIRE_DEBUG set a diagnostic reaches standard error; the second
 * check runs this same program again as a child limited to EmitForChild.
 */
#include <gtest/gtest.h>

#include "StreamTestUtil.h"
#include "reader/ByteString.h"
#include "reader/Diagnostics.h"

TEST(Diagnostics, HookReceivesFormattedMessages) {
    testutil::DiagCapture cap;
    ByteString name("file.pdf");
    reportError(ErrorCategory::IoError, -1, "Couldn't open file '{0:t}'", &name);
    reportError(ErrorCategory::SyntaxError, 42, "Illegal character <{0:02x}> in hex string", 0x7a);
    // Placeholders pick arguments by index, not by order: {1:s} takes "x", {0:d} takes 12 and
    // {2:c} takes 'q', giving "x 12 q".
    reportError(ErrorCategory::SyntaxWarning, 7, "{1:s} {0:d} {2:c}", 12, "x", 'q');
    ASSERT_EQ(cap.list.size(), 3u);
    EXPECT_EQ(cap.list[0].category, ErrorCategory::IoError);
    EXPECT_EQ(cap.list[0].pos, -1);
    EXPECT_EQ(cap.list[0].msg, "Couldn't open file 'file.pdf'");
    EXPECT_EQ(cap.list[1].pos, 42);
    EXPECT_EQ(cap.list[1].msg, "Illegal character <7a> in hex string");
    EXPECT_EQ(cap.list[2].msg, "x 12 q");
    EXPECT_STREQ(errorCategoryText(ErrorCategory::Unimplemented), "Unimplemented Feature");
}

TEST(Diagnostics, DebugVariableSendsToStderr) {
    // A child process with QUIRE_DEBUG set: the test program itself would print otherwise.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // grep -c exits 0 only when some line matches the whole pattern, so the status is 0 only if
    // the child printed "Syntax Error (5): bad 3".
    std::string cmd = "QUIRE_DEBUG=1 '" + self + "'" +
                      " --gtest_filter=Diagnostics.EmitForChild 2>&1 | grep -c "
                      "'^Syntax Error (5): bad 3$' > /dev/null";
    EXPECT_EQ(testutil::run(cmd), 0);
}

// Asserts nothing itself; it only emits the diagnostic that the child run looks for.
TEST(Diagnostics, EmitForChild) { reportError(ErrorCategory::SyntaxError, 5, "bad {0:d}", 3); }
