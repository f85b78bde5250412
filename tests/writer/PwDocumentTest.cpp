// The writer context: life cycle, hooks, scope stack, diagnostics and Info values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WriterTestUtil.h"
#include "writer/PwDocument.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

using namespace writer_test;

namespace {

// These record what recordingHandler last received and are shared by every test, so each test
// resets them before its checks.
int lastClass = 0;
std::vector<std::string> messages;
void recordingHandler(PwDocument*, int errorClass, const char* message) {
    lastClass = errorClass;
    messages.push_back(message);
}
// An allocator that always fails, used to drive the memory-error path of context creation.
void* failingAlloc(PwDocument*, size_t, const char*) { return nullptr; }

// Counters for initDocument, pageBegin, documentEnd and freeDocument, in that order.
// resourcesAfterProcSet writes text instead, which is looked for in the page resources.
int moduleCalls[4];
const PwModule kCountingModule = [] {
    PwModule m;
    m.name = "counting";
    m.initDocument = [](PwDocument*) { ++moduleCalls[0]; };
    m.pageBegin = [](PwDocument*) { ++moduleCalls[1]; };
    m.resourcesAfterProcSet = [](PwDocument* doc) { pw_out_puts(doc, "/Font<<>> "); };
    m.documentEnd = [](PwDocument*) { ++moduleCalls[2]; };
    m.freeDocument = [](PwDocument*) { ++moduleCalls[3]; };
    return m;
}();

}  // namespace

TEST(PwDocument, NullAndDeadContextsAreIgnored) {
    // Each call below must refuse both a null context and a context that was never made valid,
    // returning its failure value or doing nothing.
    PwDocument fake;  // never given the magic
    for (PwDocument* doc : {static_cast<PwDocument*>(nullptr), &fake}) {
        EXPECT_FALSE(pw_is_valid(doc));
        EXPECT_EQ(pw_open_file(doc, ""), -1);
        EXPECT_FALSE(pw_close_document(doc));
        EXPECT_FALSE(pw_close_and_cleanup(doc));
        pw_begin_page(doc, 612, 792);
        pw_end_page(doc);
        EXPECT_EQ(pw_new_object_id(doc), 0);
        EXPECT_EQ(pw_out_tell(doc), 0);
        pw_out_puts(doc, "x");
        pw_delete_context(doc);
    }
}

TEST(PwDocument, NewDocumentInMissingFolderLeavesNothing) {
    ScratchDir dir;
    std::string path = dir.file("no/such/folder/out.pdf");
    // The call fails when the folder is missing and must leave no partial file behind.
    EXPECT_EQ(pw_new_document(path.c_str(), 14), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PwDocument, AllocationFailureCallsTheErrorHook) {
    lastClass = 0;
    // Even though no context can be allocated, the supplied error hook still receives PwErrMemory.
    EXPECT_EQ(pw_new_context(recordingHandler, failingAlloc, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(lastClass, PwErrMemory);
}

TEST(PwDocument, LifeCycleScopesAndReopen) {
    ScratchDir dir;
    PwDocument* doc = pw_new_context(recordingHandler, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(doc, nullptr);
    // A new context starts in the Object scope, with compatibility 14, compression 6 and
    // permissions -4.
    EXPECT_EQ(pw_scope_top(doc), PwScopeObject);
    EXPECT_EQ(doc->compatibility, 14);
    EXPECT_EQ(doc->compression, 6);
    EXPECT_EQ(doc->crypt.permissions, -4);
    lastClass = 0;
    EXPECT_FALSE(pw_close_document(doc));  // nothing open
    EXPECT_EQ(lastClass, PwErrOrder);
    // One context writes two valid files in turn, returning to the Object scope after each close.
    for (const char* name : {"a.pdf", "b.pdf"}) {  // one context, two documents
        ASSERT_EQ(pw_open_file(doc, dir.file(name).c_str()), 1);
        EXPECT_EQ(pw_scope_top(doc), PwScopeDocument);
        pw_begin_page(doc, 200, 200);
        EXPECT_EQ(pw_scope_top(doc), PwScopePage);
        pw_end_page(doc);
        EXPECT_TRUE(pw_close_document(doc));
        EXPECT_EQ(pw_scope_top(doc), PwScopeObject);
        expectValidPdf(dir.file(name));
    }
    EXPECT_EQ(pw_scope_push(doc, PwScopePath), 1);
    EXPECT_EQ(pw_scope_top(doc), PwScopePath);
    EXPECT_EQ(pw_scope_pop(doc), 1);
    // Pops succeed while a scope sits above Object; the base Object scope itself cannot be popped,
    // so the second pop returns 0.
    EXPECT_EQ(pw_scope_pop(doc), 0);
    pw_delete_context(doc);
}

// Reports carry their arguments; a report whose formatting goes wrong (a missing argument, a
// real beyond range) is still made once, and nothing else is reported.
TEST(PwDocument, ReportsFormatTheirArguments) {
    PwDocument* doc = pw_new_context(recordingHandler, nullptr, nullptr, nullptr, nullptr);
    messages.clear();
    const std::string file = "/fonts/a%s.ttf";  // a text argument is never read as a format
    pw_report_error(doc, PwErrValue, "%s %d %s", "STSong-Light", -12, file);
    // %02X of 10 gives "0A", and %f of 0.5 gives "0.5".
    pw_report_error(doc, PwErrValue, "%02X%f", 10u, 0.5);
    // With an argument missing, the message keeps only what the given arguments produce.
    pw_report_error(doc, PwErrWrite, "%s%s", "only one");
    pw_report_error(doc, PwErrValue, "%f", 1e300);
    // A report without a format yields an empty message, yet it is still counted.
    pw_report_error(doc, PwErrOrder);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], "STSong-Light -12 /fonts/a%s.ttf");
    EXPECT_EQ(messages[1], "0A0.5");
    EXPECT_EQ(messages[2], "only one");
    EXPECT_EQ(lastClass, PwErrOrder);
    EXPECT_EQ(messages[4], "");
    EXPECT_EQ(doc->errorCount, 5);
    pw_delete_context(doc);
}

TEST(PwDocument, OutputLeftInTheBufferIsReportedAtDeletion) {
    lastClass = 0;
    PwDocument* doc = pw_new_context(recordingHandler, nullptr, nullptr, nullptr, nullptr);
    pw_open_file(doc, "");
    pw_begin_page(doc, 100, 100);
    pw_end_page(doc);
    EXPECT_TRUE(pw_close_document(doc));
    // Closing a buffer-only document leaves its output pending in memory, and deleting the context
    // in that state reports PwErrOrder.
    EXPECT_EQ(pw_out_pending(doc), 1);
    pw_delete_context(doc);
    EXPECT_EQ(lastClass, PwErrOrder);
}

TEST(PwDocument, ResourcePrefixesDiffer) {
    PwDocument* a = pw_create_default();
    PwDocument* b = pw_create_default();
    pw_open_file(a, "");
    pw_open_file(b, "");
    // Each opened context gets a five-letter uppercase prefix, and here the two contexts receive
    // different ones.
    EXPECT_EQ(std::strlen(a->resourcePrefix), 5u);
    for (char c : std::string(a->resourcePrefix)) EXPECT_TRUE(c >= 'A' && c <= 'Z');
    EXPECT_STRNE(a->resourcePrefix, b->resourcePrefix);
    pw_delete_context(a);
    pw_delete_context(b);
}

TEST(PwDocument, ModuleHooksRunAtTheirPoints) {
    std::fill(moduleCalls, moduleCalls + 4, 0);
    PwDocument* doc = pw_create_default();
    pw_add_module(doc, &kCountingModule);
    // Adding the same module a second time registers nothing more, so initDocument runs once.
    pw_add_module(doc, &kCountingModule);  // once only
    pw_open_file(doc, "");
    EXPECT_EQ(moduleCalls[0], 1);
    for (int i = 0; i < 3; ++i) {
        pw_begin_page(doc, 100, 100);
        pw_end_page(doc);
    }
    EXPECT_EQ(moduleCalls[1], 3);
    pw_close_document(doc);
    EXPECT_EQ(moduleCalls[2], 1);
    // Both documentEnd and freeDocument have run by the time the document closes, before the
    // context is deleted.
    EXPECT_EQ(moduleCalls[3], 1);
    EXPECT_NE(bufferOf(doc).find("/ProcSet[/PDF ] /Font<<>> >> endobj"), std::string::npos);
    pw_delete_context(doc);
}

TEST(PwDocument, InfoValues) {
    PwDocument* doc = pw_create_default();
    pw_set_info(doc, "Title", "T");
    const uint8_t utf16[] = {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00};
    // Counted bytes are stored at their full length, including the trailing zero unit, so all six
    // bytes are kept.
    pw_set_info_bytes(doc, "Author", utf16, sizeof utf16, true);
    pw_set_info(doc, "Custom", "v");
    EXPECT_EQ(doc->title.bytes, "T");
    EXPECT_TRUE(doc->author.counted);
    EXPECT_EQ(doc->author.bytes.size(), sizeof utf16);
    ASSERT_EQ(doc->extraInfo.size(), 1u);
    // Setting a value to null removes it: a key outside the known fields leaves extraInfo, and
    // Title loses its present flag.
    pw_set_info(doc, "Custom", nullptr);
    pw_set_info(doc, "Title", nullptr);
    EXPECT_TRUE(doc->extraInfo.empty());
    EXPECT_FALSE(doc->title.present);
    pw_delete_context(doc);
}
