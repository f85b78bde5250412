/*
 * Unit tests of the object model: PdfObject kinds and integer widths, strings, arrays and
 * dictionaries, array bounds, duplicate dictionary keys, and printing. Objects are filled by make*
 * calls and reached through getArray and getDict. copyTo shares arrays and dictionaries through
 * reference counts, and release or ScopedObject ends an object's hold on them. Each test builds
 * its objects from scratch, so no state carries over between them.
 */
#include <gtest/gtest.h>

#include "reader/ByteString.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"

namespace {
// Returns a name object by value so a test can hand it straight to addCopy in one expression.
PdfObject nameObj(const char* n) {
    PdfObject o;
    o.makeName(n);
    return o;
}
}  // namespace

// The table follows ObjKind's numeric order 0 to 14. Index 14 expects the same text as index 1, so
// two kinds print as "integer".
TEST(PdfObject, KindNames) {
    const char* names[] = {"boolean", "integer", "real", "string", "name",  "null", "array",
                           "dictionary", "stream", "ref", "cmd", "error", "eof", "none",
                           "integer"};
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(PdfObject::kindName(static_cast<ObjKind>(i)), names[i]);
    PdfObject o;
    // A default-constructed object is of kind none, not null.
    EXPECT_TRUE(o.isNone());
}

// An integer is an Int when it fits 32 bits; a wider one is a number but no Int, so that a
// reader needing a 32-bit value refuses it.
TEST(PdfObject, IntegersBeyond32Bits) {
    // INT32_MAX and INT32_MIN are the edges of Int. One past INT32_MAX (2147483648) must become
    // Int64, and it reads back exactly both as int64 and as double.
    PdfObject o;
    EXPECT_TRUE(o.makeInteger(INT32_MAX)->isInt());
    EXPECT_TRUE(o.makeInteger(INT32_MIN)->isInt());
    o.makeInteger(int64_t{INT32_MAX} + 1);
    EXPECT_TRUE(o.isInt64() && o.isNum() && !o.isInt());
    EXPECT_EQ(o.getInt64(), 2147483648);
    EXPECT_EQ(o.getNum(), 2147483648.0);
    // makeInteger returns the object, so the result can be chained; INT64_MIN must survive without
    // wrapping.
    EXPECT_EQ(o.makeInteger(INT64_MIN)->getInt64(), INT64_MIN);
}

// After copyTo and release of the source, the copy still holds all three bytes, the embedded zero
// included, and the source falls back to none.
TEST(PdfObject, StringCopyIsIndependent) {
    PdfObject a, b;
    a.makeString(new ByteString("a\0b", 3));
    a.copyTo(&b);
    a.release();
    EXPECT_TRUE(a.isNone());
    ASSERT_TRUE(b.isString());
    EXPECT_EQ(b.getString()->view(), std::string_view("a\0b", 3));
    b.release();
    b.release();  // a second release is harmless
}

// copyTo shares the array rather than duplicating it, so refs reads 2. Once arr releases, copy
// alone keeps it alive. get then hands d a second hold on the inner dictionary, next to the
// array's own slot, so its refs is also 2.
TEST(PdfObject, SharedArrayLivesUntilLastRelease) {
    PdfObject arr, copy, inner;
    arr.makeArray(nullptr);
    inner.makeDict(nullptr);
    inner.getDict()->addCopy("K", nameObj("V"));
    arr.getArray()->add(inner);  // moved: inner no longer owns it
    arr.copyTo(&copy);
    EXPECT_EQ(arr.getArray()->refs(), 2);
    arr.release();
    ASSERT_EQ(copy.getArray()->length(), 1);
    PdfObject d;
    copy.getArray()->get(0, &d);
    EXPECT_TRUE(d.isDict());
    EXPECT_EQ(d.getDict()->refs(), 2);
    d.release();
    copy.release();  // frees the array and, in turn, the dictionary (ASan checks)
}

// A one-element array answers both -1 and 1 with null from get and from getRaw. reset() readies
// out for reuse between calls.
TEST(PdfArray, OutOfRangeGivesNull) {
    ScopedObject arr;
    arr->makeArray(nullptr);
    PdfObject i;
    arr->getArray()->add(*i.makeInt(7));
    ScopedObject out;
    EXPECT_TRUE(arr->getArray()->get(-1, out.get())->isNull());
    EXPECT_TRUE(arr->getArray()->get(1, out.reset())->isNull());
    EXPECT_TRUE(arr->getArray()->getRaw(1, out.reset())->isNull());
    EXPECT_EQ(arr->getArray()->get(0, out.reset())->getInt(), 7);
    // A hundred further appends take the length from 1 to 101 without losing the first element.
    for (int k = 0; k < 100; ++k) arr->getArray()->add(*i.makeInt(k));
    EXPECT_EQ(arr->getArray()->length(), 101);
}

// Lookup returns the first entry added under a key, so the later "Type" /Pages never shadows
// /Page.
TEST(PdfDict, FirstOfDuplicateKeysWins) {
    ScopedObject d;
    d->makeDict(nullptr);
    d->getDict()->addCopy("Type", nameObj("Page"));
    d->getDict()->addCopy("Type", nameObj("Pages"));
    EXPECT_TRUE(d->getDict()->hasType("Page"));
    EXPECT_FALSE(d->getDict()->hasType("Pages"));
    ScopedObject v;
    EXPECT_TRUE(d->getDict()->find("Type", v.get())->isName("Page"));
    EXPECT_TRUE(d->getDict()->find("Missing", v.reset())->isNull());
    EXPECT_TRUE(d->isDict("Page"));

    // hasType needs the Type value to be a name; the integer 1 fails the check.
    ScopedObject e;
    e->makeDict(nullptr);
    PdfObject i;
    e->getDict()->addCopy("Type", *i.makeInt(1));
    EXPECT_FALSE(e->getDict()->hasType("Page"));  // not a name
}

// print writes PDF syntax: a reference as "3 0 R", a real with its fraction, a boolean as a word,
// a literal string in parentheses and an integer below INT32_MIN in full.
TEST(PdfObject, Print) {
    ScopedObject d;
    d->makeDict(nullptr);
    PdfObject v;
    d->getDict()->addCopy("A", *v.makeRef(3, 0));
    PdfObject arr;
    arr.makeArray(nullptr);
    arr.getArray()->add(*v.makeReal(1.5));
    arr.getArray()->add(*v.makeBool(true));
    arr.getArray()->add(*v.makeString(new ByteString("x")));
    arr.getArray()->add(*v.makeInteger(-3000000000));
    d->getDict()->addCopy("B", arr);
    char buf[256] = {};
    // fmemopen gets one byte less than the buffer, so the zero-filled last byte always ends the
    // text for EXPECT_STREQ.
    FILE* f = fmemopen(buf, sizeof buf - 1, "w");
    d->print(f);
    std::fclose(f);
    EXPECT_STREQ(buf, "<< /A 3 0 R /B [1.5 true (x) -3000000000] >>");
}
