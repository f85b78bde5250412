/*
 * Checks the graphics-state and path calls against exact content bytes: operators appear only when
 * a value changes, save and restore track values per level, and out-of-range, non-finite or
 * out-of-scope calls write nothing. The matrix helpers are also checked for PDF's order of
 * multiplication. Each case uses its own PageFixture, whose captured bytes and reported classes
 * are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "writer/content/PageFixture.h"
#include "writer/content/color.h"
#include "writer/content/graphics_state.h"

namespace {

// A description, the calls to run on a page, and the exact bytes they must write.
struct GoldenCase {
    const char* what;
    std::function<void(PwDocument*)> draw;
    const char* bytes;
};

TEST(GraphicsState, OperatorsAreWrittenOnlyWhenAValueChanges) {
    const GoldenCase cases[] = {
        {"width twice",
         [](PwDocument* d) {
             pw_set_line_width(d, 2);
             // The second call with the same width writes nothing.
             pw_set_line_width(d, 2);
         },
         "2 w "},
        {"width after restore",
         [](PwDocument* d) {
             pw_save_state(d);
             pw_set_line_width(d, 2);
             pw_restore_state(d);
             // After Q the width is back to the outer value, so 2 differs again and is written.
             pw_set_line_width(d, 2);
         },
         "q 2 w Q 2 w "},
        {"identity shortcuts",
         [](PwDocument* d) {
             pw_translate_axes(d, 0, 0);
             pw_scale_axes(d, 1, 1);
             // Identity arguments write no cm at all.
             pw_rotate_axes(d, 0);
         },
         ""},
        {"transforms",
         [](PwDocument* d) {
             pw_translate_axes(d, 10, 20);
             pw_scale_axes(d, 2, 0.5);
             // Each call writes its own cm; 90 degrees gives cos 0 and sin 1, hence 0 1 -1 0 0 0.
             pw_rotate_axes(d, 90);
         },
         "1 0 0 1 10 20 cm 2 0 0 0.5 0 0 cm 0 1 -1 0 0 0 cm "},
        {"dash",
         [](PwDocument* d) {
             pw_set_dash(d, 3, 3);
             pw_set_dash(d, 3, 3);
             pw_set_dash(d, 0, 0);
             pw_set_dash(d, 0, 0);
             // As the expected bytes show, each 3 3 call is written, the first 0 0 becomes an
             // empty array and the second writes nothing. The negative length writes nothing and,
             // like every case here, reports nothing.
             pw_set_dash(d, -1, 2);
         },
         "[3 3] 0 d [3 3] 0 d [] 0 d "},
        {"line parameters in and out of range",
         [](PwDocument* d) {
             pw_set_line_join(d, 3);
             pw_set_line_join(d, 1);
             pw_set_line_cap(d, 2);
             pw_set_line_cap(d, -1);
             pw_set_miter_limit(d, 0.5);
             pw_set_miter_limit(d, 4);
             pw_set_flatness(d, 101);
             pw_set_flatness(d, 50);
             // Join 3, cap -1, miter 0.5, flatness 101 and width 0 each write nothing and report
             // nothing; only the in-range 1, 2, 4 and 50 are written.
             pw_set_line_width(d, 0);
         },
         "1 j 2 J 4 M 50 i "},
        {"even-odd rectangle",
         [](PwDocument* d) {
             // Setting fillRule to 1 directly makes fill-and-stroke write B*.
             d->content.fillRule = 1;
             pw_rectangle(d, 10, 20, 30, 40);
             pw_fill_and_stroke(d);
         },
         "10 20 30 40 re B* "},
        {"path",
         [](PwDocument* d) {
             pw_move_to(d, 1, 2);
             pw_line_to(d, 3, 4);
             pw_stroke_path(d);
         },
         "1 2 m 3 4 l S "},
        {"reset graphics writes only changes",
         [](PwDocument* d) {
             pw_set_line_width(d, 3);
             pw_set_flatness(d, 5);
             // The reset writes back the defaults width 1 and flatness 1, only because both were
             // changed above.
             pw_reset_graphics(d);
         },
         "3 w 5 i 1 w 1 i "},
    };
    for (const GoldenCase& c : cases) {
        PageFixture f;
        EXPECT_EQ(f.run([&] { c.draw(f.doc); }), c.bytes) << c.what;
        EXPECT_TRUE(f.errors.empty()) << c.what;
    }
}

// Nine saves on a fresh page all succeed. A tenth writes nothing and reports PwErrOrder, and after
// nine restores one more restore is refused the same way.
TEST(GraphicsState, TenSaveLevels) {
    PageFixture f;
    std::string nine = f.run([&] {
        for (int i = 0; i < 9; ++i) pw_save_state(f.doc);
    });
    EXPECT_EQ(nine, "q q q q q q q q q ");
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.run([&] { pw_save_state(f.doc); }), "");
    EXPECT_TRUE(f.reported(PwErrOrder));
    // The refused save pushed nothing, so nine restores bring the stack back to the page's own
    // level.
    for (int i = 0; i < 9; ++i) pw_restore_state(f.doc);
    f.errors.clear();
    EXPECT_EQ(f.run([&] { pw_restore_state(f.doc); }), "");
    EXPECT_TRUE(f.reported(PwErrOrder));
}

TEST(GraphicsState, RefusedCallsWriteNothing) {
    {
        PageFixture f;  // a line before any move is outside the path scope
        EXPECT_EQ(f.run([&] { pw_line_to(f.doc, 1, 1); }), "");
        EXPECT_FALSE(f.errors.empty());
    }
    {
        PageFixture f;  // a zero scale would make the matrix singular
        EXPECT_EQ(f.run([&] { pw_scale_axes(f.doc, 0, 2); }), "");
        EXPECT_TRUE(f.reported(PwErrValue));
    }
    {
        PageFixture f;  // non-finite coordinates
        EXPECT_EQ(f.run([&] {
            pw_move_to(f.doc, NAN, 1);
            // Both calls are refused and nothing is written; one PwErrValue check covers them.
            pw_translate_axes(f.doc, INFINITY, 0);
        }),
                  "");
        EXPECT_TRUE(f.reported(PwErrValue));
    }
    {
        PageFixture f(false);  // document scope: no "cm" in the file body
        const float m[6] = {2, 0, 0, 2, 0, 0};
        EXPECT_EQ(f.run([&] { pw_concat_matrix(f.doc, m); }), "");
        EXPECT_FALSE(f.errors.empty());
    }
    {
        PageFixture f;  // a full scope stack: the path cannot begin
        pw_scope_push(f.doc, PwScopeTemplate);
        pw_scope_push(f.doc, PwScopeTemplate);
        // Pushes template scopes until pw_scope_push returns false, so move_to cannot open a path
        // scope and neither call writes.
        while (pw_scope_push(f.doc, PwScopeTemplate)) {
        }
        EXPECT_EQ(f.run([&] {
            pw_move_to(f.doc, 1, 1);
            pw_rectangle(f.doc, 1, 1, 2, 2);
        }),
                  "");
        EXPECT_NE(pw_scope_top(f.doc), PwScopePath);
    }
}

TEST(GraphicsState, MatrixProductFollowsPdfOrder) {
    float ctm[6] = {1, 0, 0, 1, 100, 200};
    const float scale[6] = {2, 0, 0, 3, 10, 0};
    // ctm becomes scale times ctm: e = 10*1 + 0*0 + 100 = 110 and f = 10*0 + 0*1 + 200 = 200,
    // while a and d come from scale.
    pw_matrix_concat(scale, ctm);
    const float expected[6] = {2, 0, 0, 3, 110, 200};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(ctm[i], expected[i]) << i;
    EXPECT_EQ(pw_is_identity(expected), 0);
    const float id[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(pw_is_identity(id), 1);
}

TEST(GraphicsState, NullOrDeadContextDoesNothing) {
    // Each call on a null context returns without effect and without a crash.
    pw_save_state(nullptr);
    pw_move_to(nullptr, 1, 1);
    pw_set_line_width(nullptr, 2);
    pw_reset_gstate(nullptr);
    PwDocument dead;  // magic 0
    pw_set_line_width(&dead, 2);
    // The call on a context with magic 0 changes nothing, so the width stays at its initial 1.
    EXPECT_EQ(dead.content.gstate[0].lineWidth, 1);
}

}  // namespace
