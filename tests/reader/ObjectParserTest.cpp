/*
 * Tests ObjectParser on in-memory text, one object at a time. The Parser fixture builds a Lexer
 * over testutil::memStream and hands each result a fresh ScopedObject slot, so objects read
 * earlier stay valid while later ones are parsed. The tests cover references and wide integers,
 * arrays and dictionaries, end of input inside containers, the nesting limit, streams and inline
 * image data. testutil::DiagCapture counts the diagnostics reported along the way, and arrayDepth
 * measures how deeply an array is nested along its first elements.
 */
#include <gtest/gtest.h>

#include <string>

#include "StreamTestUtil.h"
#include "reader/ByteString.h"
#include "reader/Lexer.h"
#include "reader/ObjectParser.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"

namespace {

struct Parser {
    // The streams flag decides whether a dictionary followed by "stream" becomes a stream object;
    // with false, the StreamObjects test gets the dictionary and then a separate "stream" Cmd.
    explicit Parser(const std::string& text, bool streams = true)
        : p(nullptr, new Lexer(nullptr, testutil::memStream(text)), streams) {}
    ObjectParser p;
    // The next object, kept alive in the fixture's slot list.
    PdfObject* next(int depth = 0) {
        // The slots are held through unique_ptr, so a ScopedObject keeps its address when the
        // vector grows and every pointer returned earlier stays usable.
        slots.emplace_back(std::make_unique<ScopedObject>());
        return p.nextObject(slots.back()->get(), depth);
    }
    std::vector<std::unique_ptr<ScopedObject>> slots;
};

int arrayDepth(const PdfObject* o) {
    int d = 0;
    PdfObject cur;
    o->copyTo(&cur);
    while (cur.isArray() && cur.getArray()->length() > 0) {
        ++d;
        PdfObject inner;
        // Each copy taken with copyTo or getRaw is released once the walk moves past it, and cur
        // takes over the inner copy.
        cur.getArray()->getRaw(0, &inner);
        cur.release();
        cur = inner;
    }
    // The last level is counted only if it is still an array; a non-array element at the bottom
    // adds nothing.
    if (cur.isArray()) ++d;
    cur.release();
    return d;
}

}  // namespace

TEST(ObjectParser, NumbersAndReferences) {
    // "5 6 7 R" shows the two-token lookahead: 6 7 R forms the reference, so 5 stands alone. "8 9
    // /X" stays two integers because no R follows, and repeated calls after the end keep returning
    // Eof.
    Parser t("1 0 R 5 6 7 R 8 9 /X 3.5");
    PdfObject* o = t.next();
    ASSERT_TRUE(o->isRef());
    EXPECT_EQ(o->getRefNum(), 1);
    EXPECT_EQ(o->getRefGen(), 0);
    EXPECT_EQ(t.next()->getInt(), 5);
    o = t.next();
    ASSERT_TRUE(o->isRef());
    EXPECT_EQ(o->getRefNum(), 6);
    EXPECT_EQ(o->getRefGen(), 7);
    EXPECT_EQ(t.next()->getInt(), 8);
    EXPECT_EQ(t.next()->getInt(), 9);
    EXPECT_TRUE(t.next()->isName("X"));
    EXPECT_EQ(t.next()->getReal(), 3.5);
    EXPECT_TRUE(t.next()->isEof());
    EXPECT_TRUE(t.next()->isEof());
}

// A number beyond 32 bits is no object number: "4294967297 0 R" is not a reference to object 1
// (as 32-bit wrapping made it), and a wide integer before a reference does not join it.
TEST(ObjectParser, WideIntegersAreNoReferences) {
    Parser t("4294967297 0 R 3000000000 2 0 R");
    PdfObject* o = t.next();
    ASSERT_TRUE(o->isInt64());
    EXPECT_EQ(o->getInt64(), 4294967297);
    // The wide integer is returned alone, so "0" and "R" come back as separate objects.
    EXPECT_EQ(t.next()->getInt(), 0);
    EXPECT_TRUE(t.next()->isCmd("R"));
    EXPECT_EQ(t.next()->getInt64(), 3000000000);
    o = t.next();
    ASSERT_TRUE(o->isRef());
    EXPECT_EQ(o->getRefNum(), 2);
}

TEST(ObjectParser, ArraysAndDictionaries) {
    // The array holds an integer, an array, a dictionary and a string. The inner dictionary keeps
    // both /A entries, and find returns the first one. In "<< 5 /K /V /Bad", 5 is reported as a
    // bad key and skipped, /K takes /V, and /Bad has no value before the input ends.
    Parser t("[1 [2] <</A 1 /A 2 /B [/C]>> (s)] << 5 /K /V /Bad");
    PdfObject* a = t.next();
    ASSERT_TRUE(a->isArray());
    EXPECT_EQ(a->getArray()->length(), 4);
    EXPECT_TRUE(a->getArray()->at(1).isArray());
    const PdfDict* d = a->getArray()->at(2).getDict();
    ASSERT_EQ(d->length(), 3);  // duplicate keys kept
    ScopedObject v;
    EXPECT_EQ(d->find("A", v.get())->getInt(), 1);
    EXPECT_TRUE(a->getArray()->at(3).isString());

    testutil::DiagCapture cap;
    PdfObject* e = t.next();
    ASSERT_TRUE(e->isDict());
    EXPECT_EQ(cap.count("Dictionary key must be a name object"), 1);
    EXPECT_EQ(e->getDict()->length(), 1);  // /Bad is dropped with the end of input
    EXPECT_TRUE(e->getDict()->find("K", v.reset())->isName("V"));
}

TEST(ObjectParser, EndOfInputInsideContainers) {
    struct Case {
        const char* in;
        const char* msg;
    } cases[] = {{"[1 2", "End of file inside array"},
                 {"<< /A 1", "End of file inside dictionary"},
                 {"<< /A [1 <</B", "End of file inside dictionary"},
                 {"<< /A", "End of file inside dictionary"}};
    // Each case must still yield the partial container, report its message at least once (nested
    // containers may each report) and leave nothing but Eof.
    for (const Case& c : cases) {
        testutil::DiagCapture cap;
        Parser t(c.in);
        PdfObject* o = t.next();
        EXPECT_TRUE(o->isArray() || o->isDict()) << c.in;
        EXPECT_GE(cap.count(c.msg), 1) << c.in;
        EXPECT_TRUE(t.next()->isEof()) << c.in;
    }
}

TEST(ObjectParser, NestingDepthLimit) {
    // At n = 501 the 501st "[" stays a Cmd element inside the 500th array. arrayDepth then steps
    // into that Cmd and stops at 500 without the final count. The 501 "]" close the 500 arrays and
    // leave one "]" over.
    for (int n : {499, 500, 501}) {
        std::string text = std::string(n, '[') + std::string(n, ']');
        Parser t(text);
        PdfObject* o = t.next();
        ASSERT_TRUE(o->isArray());
        EXPECT_EQ(arrayDepth(o), n <= 500 ? n : 500) << n;
        PdfObject* rest = t.next();
        if (n <= 500) {
            EXPECT_TRUE(rest->isEof()) << n;
        } else {
            EXPECT_TRUE(rest->isCmd("]"));  // the inner "[" came back as a Cmd element
            EXPECT_TRUE(t.next()->isEof());
        }
    }
    // A dictionary placed beyond the limit must not keep the outer array from being returned.
    Parser dicts(std::string(600, '[') + "<</A 1>>" + std::string(600, ']'));
    EXPECT_TRUE(dicts.next()->isArray());
}

TEST(ObjectParser, KeyWithoutValueTakesTheNextToken) {
    Parser t("<</A>> 7");
    PdfObject* d = t.next();
    ASSERT_TRUE(d->isDict());
    ASSERT_EQ(d->getDict()->length(), 1);
    // Key /A takes ">>" as its value, so the dictionary stays open.
    EXPECT_TRUE(d->getDict()->peek("A")->isCmd(">>"));
    EXPECT_TRUE(t.next()->isEof());  // 7 was skipped as a bad key of the still open dictionary
}

TEST(ObjectParser, SimpleOnlyKeepsBrackets) {
    Parser t("[1]");
    ScopedObject o;
    // With the second argument true, "[" comes back as a plain Cmd instead of starting an array.
    t.p.nextObject(o.get(), true, nullptr, CipherKind::Rc4, 0, 0, 0, 0);
    EXPECT_TRUE(o->isCmd("["));
}

TEST(ObjectParser, StreamObjects) {
    struct Case {
        const char* text;
        const char* data;   // null: an Error object is expected
        const char* diag;   // a diagnostic that must be reported (or null)
    } cases[] = {
        {"<</Length 5>>\nstream\nhelloendstream 42", "hello", nullptr},
        {"<</Length 5>>stream\r\nhello\nendstream 42", "hello", nullptr},
        {"<</Length 5/Filter/AHx>>stream\n4142>endstream 42", "AB", nullptr},
        // Without a usable /Length, or with a wrong one, the data runs up to "endstream"
        // (less the line end before it); only without any "endstream" does it fail.
        {"<</Length 5.0>>stream\nhelloendstream 42", "hello", "Bad 'Length' attribute in stream"},
        {"<<>>stream\nhello\r\nendstream 42", "hello", "Bad 'Length' attribute in stream"},
        {"<<>>stream\nhello", nullptr, "Bad 'Length' attribute in stream"},
        {"<</Length -3>>stream\nhello", "hello", "Missing 'endstream'"},
        {"<</Length 2>>stream\nhello endstream 42", "hello ", nullptr},
        {"<</Length 12>>stream\nhello\nendstream 42", "hello", nullptr},
        {"<</Length 2147483647>>stream\nabc", "abc", "Missing 'endstream'"},
    };
    // A wrong /Length is recovered silently: Length 2 over "hello endstream" gives "hello " (the
    // space is no line end), and Length 12 gives "hello". An error object results only when there
    // is no /Length and no "endstream"; with a /Length the data runs to the end of input.
    for (const Case& c : cases) {
        testutil::DiagCapture cap;
        Parser t(c.text);
        PdfObject* o = t.next();
        if (!c.data) {
            EXPECT_TRUE(o->isError()) << c.text;
        } else {
            ASSERT_TRUE(o->isStream()) << c.text;
            EXPECT_EQ(testutil::readAll(o->getStream()), c.data) << c.text;
            EXPECT_NE(o->streamDict(), nullptr);
        }
        if (c.diag) {
            EXPECT_GE(cap.count(c.diag), 1) << c.text;
        }
        if (!c.diag) {
            EXPECT_TRUE(cap.list.empty()) << c.text;
        }
    }
    Parser t("<</Length 5>>\nstream\nhelloendstream 42");
    // Parsing resumes after "endstream", so the next object is 42.
    EXPECT_TRUE(t.next()->isStream());
    EXPECT_EQ(t.next()->getInt(), 42);

    Parser noStreams("<</Length 5>>stream\nhello", false);
    EXPECT_TRUE(noStreams.next()->isDict());
    EXPECT_TRUE(noStreams.next()->isCmd("stream"));
}

TEST(ObjectParser, InlineImageData) {
    // "BI /W 2 ID" comes back token by token: BI, the name W, the integer (recorded as "#") and
    // ID.
    Parser t("BI /W 2 ID \x01\x02 EI Q", false);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        PdfObject* o = t.next();
        seen.push_back(o->isCmd() ? o->getCmd() : o->isName() ? o->getName() : "#");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"BI", "W", "#", "ID"}));
    // After ID, the lexer has consumed the single space, so raw reads from p.stream() start at
    // byte 0x01; the parser then continues with EI.
    Stream* s = t.p.stream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->readByte(), 1);
    EXPECT_EQ(s->readByte(), 2);
    EXPECT_TRUE(t.next()->isCmd("EI"));
    EXPECT_TRUE(t.next()->isCmd("Q"));
    EXPECT_TRUE(t.next()->isEof());
}
