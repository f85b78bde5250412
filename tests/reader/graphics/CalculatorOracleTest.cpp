// The calculator function against Ghostscript on random programs: a fixed seed makes a few
// hundred well-typed programs whose operands stay in range, Ghostscript runs them all in one
// process, and every output must agree within a relative 1e-6 (plus the error that
// Ghostscript's single-precision reals may have gathered on the way, estimated per value).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reader/PdfObject.h"
#include "reader/StreamTestUtil.h"
#include "reader/graphics/PdfFunction.h"
#include "tests/reader/graphics/GraphicsTestUtil.h"

namespace {

// kPi converts degrees to radians; kFloatEps is 2^-23, the relative spacing of floats near 1, used
// as the rounding bound of one float operation.
constexpr double kPi = 3.14159265358979323846;
constexpr double kFloatEps = 1.0 / (1 << 23);

// A stack value as this calculator holds it (type, value) with what the generator knows:
// whether Ghostscript holds the same value exactly, and a bound of its error otherwise.
struct Val {
    enum Type { Int, Real, Bool } type;
    double v;
    // A bound on how far Ghostscript's value may be from v; 0 means it is known exactly.
    double err = 0;
    // True only with no gathered error and a value that a float holds exactly: 0.125 passes, 0.1
    // fails, and so does anything of magnitude 2^24 or more.
    bool exact() const {
        return err == 0 && std::fabs(v) < (1 << 24) &&
               static_cast<double>(static_cast<float>(v)) == v;
    }
    bool num() const { return type != Bool; }
};

// Builds a random calculator program while it simulates the stack, so that every emitted operator
// gets operands of the right count and type; make() resets the stack and text, and outputs() reads
// the stack that make() left behind.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : rng(seed) {}

    // A program body over the inputs; outputs() tells how many numbers it leaves on top.
    std::string make(const std::vector<double>& inputs) {
        st.clear();
        text.str("");
        for (double x : inputs) st.push_back({Val::Real, x});
        int ops = 3 + pick(10);
        for (int i = 0; i < ops; ++i) step();
        if (st.back().type == Val::Bool) branch("1", "0");
        return text.str();
    }
    // The numbers on top of the final stack (at most 4), top last.
    std::vector<Val> outputs() const {
        std::vector<Val> out;
        for (size_t i = st.size(); i-- > 0 && st[i].num() && out.size() < 4;)
            out.insert(out.begin(), st[i]);
        return out;
    }

private:
    // A value in [0, n).
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    // The k-th value below the top; k must be less than the stack depth.
    Val& top(size_t k = 0) { return st[st.size() - 1 - k]; }
    void emit(const std::string& s) { text << s << ' '; }
    Val pop() {
        Val v = st.back();
        st.pop_back();
        return v;
    }
    // A result computed in double; Ghostscript rounds it to a float (err adds that).
    void pushReal(double r, double err) {
        st.push_back({Val::Real, r, err + kFloatEps * std::fabs(r)});
    }
    // Integer arithmetic: a result outside 32 bits becomes a Real here (an exact integer in
    // Ghostscript).
    void pushInteger(double r) {
        st.push_back({r >= -2147483648.0 && r <= 2147483647.0 ? Val::Int : Val::Real, r});
    }

    // Integers are small (−20 to 20) two times in three, otherwise taken from the large list;
    // reals are multiples of 1/8 in [−4, 4], which "%.3f" prints exactly.
    void literal() {
        if (pick(2)) {
            // Now and then a large one, so that sums and products leave 32 bits.
            static const int64_t big[] = {2147483647, -2147483647 - 1, 65536,
                                          46341,      2147483000,      -1073741824};
            int64_t v = pick(3) ? static_cast<int64_t>(pick(41)) - 20 : big[pick(6)];
            emit(std::to_string(v));
            st.push_back({Val::Int, static_cast<double>(v)});
        } else {
            double v = (static_cast<int>(pick(65)) - 32) / 8.0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.3f", v);
            emit(buf);
            st.push_back({Val::Real, v});
        }
    }

    // Pops the condition, emits an ifelse over two literal bodies, and pushes the chosen literal,
    // typed Real if it contains a dot.
    void branch(const char* a, const char* b) {
        bool c = pop().v != 0;
        emit(std::string("{ ") + a + " } { " + b + " } ifelse");
        const char* chosen = c ? a : b;
        st.push_back({std::strchr(chosen, '.') ? Val::Real : Val::Int, std::atof(chosen)});
    }

    // Up to 20 random operators are tried; if every one is refused, a literal is pushed, so each
    // step emits exactly one thing.
    void step() {
        for (int tries = 0; tries < 20; ++tries)
            if (tryOp(pick(24))) return;
        literal();
    }

    // Each case checks its own preconditions and returns false before emitting anything; on
    // success it emits the operator and applies the same effect to st.
    bool tryOp(uint32_t op) {
        const size_t d = st.size();
        const bool two = d >= 2 && top().num() && top(1).num();
        const bool twoExact = two && top().exact() && top(1).exact();
        switch (op) {
            case 0:
            case 1:
                // Pushes are refused at depth 20, which keeps the stack bounded.
                if (d >= 20) return false;
                literal();
                return true;
            case 2:
                if (d >= 20) return false;
                emit("dup");
                st.push_back(top());
                return true;
            case 3:
                if (d < 2) return false;
                emit("exch");
                std::swap(top(), top(1));
                return true;
            case 4:
                if (d < 2) return false;
                emit("pop");
                st.pop_back();
                return true;
            case 5: {
                // Copies the top 1 to 3 values, and only while the depth is 15 or less.
                if (d < 2 || d > 15) return false;
                size_t n = 1 + pick(static_cast<uint32_t>(std::min<size_t>(d, 3)));
                emit(std::to_string(n) + " copy");
                for (size_t i = 0; i < n; ++i) st.push_back(st[d - n + i]);
                return true;
            }
            case 6: {
                if (d >= 20) return false;
                // An index i in [0, d) duplicates the i-th value below the top.
                size_t i = pick(static_cast<uint32_t>(d));
                emit(std::to_string(i) + " index");
                st.push_back(top(i));
                return true;
            }
            case 7: {
                if (d < 2) return false;
                // Rolls the top n (2 to 4) values by j (−3 to 3); group element k moves to slot (k
                // + j) mod n, so "3 1 roll" turns a b c into c a b.
                int n =
                    2 + static_cast<int>(pick(static_cast<uint32_t>(std::min<size_t>(d, 4) - 1)));
                int j = static_cast<int>(pick(7)) - 3;
                emit(std::to_string(n) + " " + std::to_string(j) + " roll");
                std::vector<Val> g(st.end() - n, st.end());
                int s = ((j % n) + n) % n;
                for (int k = 0; k < n; ++k)
                    st[d - static_cast<size_t>(n) + static_cast<size_t>((k + s) % n)] =
                        g[static_cast<size_t>(k)];
                return true;
            }
            case 8:
                return two && arithmetic();
            case 9: {
                // The divisor must have magnitude at least 0.25 and a small error, which keeps the
                // propagated error of the quotient bounded.
                if (!two || std::fabs(top().v) < 0.25 || top().err > 0.01) return false;
                Val y = pop(), x = pop();
                double r = x.v / y.v;
                emit("div");
                pushReal(r, (x.err + std::fabs(r) * y.err) / std::fabs(y.v));
                return true;
            }
            case 10: {
                // Integer operands with a nonzero divisor only; C++ / and % truncate toward zero.
                if (!two || top().type != Val::Int || top(1).type != Val::Int || top().v == 0)
                    return false;
                Val y = pop(), x = pop();
                bool mod = pick(2);
                emit(mod ? "mod" : "idiv");
                auto xi = static_cast<int64_t>(x.v), yi = static_cast<int64_t>(y.v);
                pushInteger(static_cast<double>(mod ? xi % yi : xi / yi));
                return true;
            }
            case 11: {
                if (d < 1 || !top().num()) return false;
                bool neg = pick(2);
                emit(neg ? "neg" : "abs");
                Val& t = top();
                double r = neg ? -t.v : std::fabs(t.v);
                // Negating or taking abs of an Int can leave 32 bits, so the result goes through
                // pushInteger.
                if (t.type == Val::Int) {
                    st.pop_back();
                    pushInteger(r);
                } else {
                    t.v = r;
                }
                return true;
            }
            case 12:
                return d >= 1 && top().num() && transcendental();
            case 13: {
                // Both operands are exact and not both zero; the angle is returned in degrees in
                // [0, 360).
                if (!twoExact || (top().v == 0 && top(1).v == 0)) return false;
                Val den = pop(), num = pop();
                double a = std::atan2(num.v, den.v) * 180 / kPi;
                emit("atan");
                pushReal(a < 0 ? a + 360 : a, 0);
                return true;
            }
            case 14: {
                // The exponent must be exact with magnitude at most 3, and the base surely above
                // 0.1; results above 1e6 are refused, and the error propagates as r·y·Δx/x.
                if (!two || !top().exact() || std::fabs(top().v) > 3 ||
                    top(1).v - top(1).err <= 0.1)
                    return false;
                double r = std::pow(top(1).v, top().v);
                if (r > 1e6) return false;
                Val y = pop(), x = pop();
                emit("exp");
                pushReal(r, r * std::fabs(y.v) * x.err / x.v);
                return true;
            }
            case 15: {
                if (d < 1 || !top().num() || !top().exact()) return false;
                static const char* names[] = {"floor", "ceiling", "truncate", "round"};
                uint32_t k = pick(4);
                double v = top().v;
                // Ghostscript rounds a negative half up; this calculator rounds halves away.
                if (k == 3 && v < 0 && v - std::floor(v) == 0.5) return false;
                double r = k == 0   ? std::floor(v)
                           : k == 1 ? std::ceil(v)
                           : k == 2 ? std::trunc(v)
                                    : std::round(v);
                emit(names[k]);
                top().v = r;
                return true;
            }
            // Only exact values up to 1e6 are converted, so truncation gives the same integer on
            // both sides.
            case 16: {
                if (d < 1 || !top().num() || !top().exact() || std::fabs(top().v) > 1e6)
                    return false;
                emit("cvi");
                top() = {Val::Int, std::trunc(top().v)};
                return true;
            }
            case 17: {
                if (d < 1 || !top().num()) return false;
                emit("cvr");
                // Only the type changes; the value stays as it is.
                top().type = Val::Real;
                return true;
            }
            case 18: {
                // Comparisons need exact operands, so that float rounding cannot flip the result.
                if (!twoExact) return false;
                static const char* names[] = {"eq", "ne", "gt", "ge", "lt", "le"};
                uint32_t k = pick(6);
                Val y = pop(), x = pop();
                bool r = k == 0   ? x.v == y.v
                         : k == 1 ? x.v != y.v
                         : k == 2 ? x.v > y.v
                         : k == 3 ? x.v >= y.v
                         : k == 4 ? x.v < y.v
                                  : x.v <= y.v;
                emit(names[k]);
                st.push_back({Val::Bool, r ? 1.0 : 0.0});
                return true;
            }
            case 19: {
                if (d >= 20) return false;
                bool b = pick(2);
                emit(b ? "true" : "false");
                st.push_back({Val::Bool, b ? 1.0 : 0.0});
                return true;
            }
            case 20:
                return d >= 2 && logical();
            case 21: {
                if (d < 1 || top().type != Val::Bool) return false;
                // Replaces the Bool on top with one of two literals.
                branch(pick(2) ? "2.5" : "-7", pick(2) ? "0.125" : "3");
                return true;
            }
            case 22: {
                // Triples the number under the Bool only when the Bool is true.
                if (d < 2 || top().type != Val::Bool || !top(1).num()) return false;
                bool c = pop().v != 0;
                emit("{ 3 mul } if");
                if (c) {
                    Val x = pop();
                    if (x.type == Val::Int)
                        pushInteger(x.v * 3);
                    else
                        pushReal(x.v * 3, 3 * x.err);
                }
                return true;
            }
            default: {
                // The operand is a non-negative Int below 2^20 and the shift is −8 to 8, so the
                // result fits; a right shift floors.
                if (d < 1 || top().type != Val::Int || top().v < 0 || top().v >= (1 << 20))
                    return false;
                int s = static_cast<int>(pick(17)) - 8;
                emit(std::to_string(s) + " bitshift");
                double v = top().v;
                top().v = s >= 0 ? v * (1 << s) : std::floor(v / (1 << -s));
                return true;
            }
        }
    }

    // Results beyond 1e12 are refused, which keeps every output inside the ±1e12 Range the test
    // declares; sums add their errors, and products use the first-order bound.
    bool arithmetic() {
        uint32_t k = pick(3);
        Val y = top(), x = top(1);
        double r = k == 0 ? x.v + y.v : k == 1 ? x.v - y.v : x.v * y.v;
        if (std::fabs(r) > 1e12) return false;
        st.pop_back();
        st.pop_back();
        emit(k == 0 ? "add" : k == 1 ? "sub" : "mul");
        if (x.type == Val::Int && y.type == Val::Int) {
            pushInteger(r);
        } else {
            double err = k < 2 ? x.err + y.err : x.err * std::fabs(y.v) + y.err * std::fabs(x.v);
            // An integer beyond 24 bits reaches Ghostscript's float arithmetic rounded.
            for (const Val* o : {&x, &y})
                if (o->type != Val::Real && std::fabs(o->v) >= (1 << 24))
                    err +=
                        kFloatEps * std::fabs(o->v) * (k < 2 ? 1 : std::fabs(o == &x ? y.v : x.v));
            pushReal(r, err);
        }
        return true;
    }

    // sqrt needs a value surely positive or exactly zero; sin and cos take degrees up to 1e4; ln
    // and log need a value surely above 0.01.
    bool transcendental() {
        Val x = top();
        uint32_t k = pick(5);
        double r, err;
        if (k == 0) {  // sqrt
            if (x.v - x.err <= 0 && !(x.v == 0 && x.err == 0)) return false;
            r = std::sqrt(x.v);
            err = r > 0 ? x.err / (2 * r) : 0;
        } else if (k < 3) {  // sin, cos
            if (std::fabs(x.v) > 1e4) return false;
            double a = x.v * kPi / 180;
            r = k == 1 ? std::sin(a) : std::cos(a);
            // Exact multiples of 90 degrees round to exact values: sin(180°) in double is about
            // 1.2e-16 and becomes 0.
            if (x.exact() && std::fmod(x.v, 90) == 0) r = std::round(r);
            err = x.err * kPi / 180 + 1e-7;
        } else {  // ln, log
            if (x.v - x.err <= 0.01) return false;
            r = k == 3 ? std::log(x.v) : std::log10(x.v);
            err = x.err / x.v + 1e-7;
        }
        st.pop_back();
        static const char* names[] = {"sqrt", "sin", "cos", "ln", "log"};
        emit(names[k]);
        pushReal(r, err);
        return true;
    }

    // Operands must be two Bools or two Ints; Bools are combined logically, Ints bitwise as
    // int32_t.
    bool logical() {
        Val y = top(), x = top(1);
        bool bools = x.type == Val::Bool && y.type == Val::Bool;
        bool ints = x.type == Val::Int && y.type == Val::Int;
        if (!bools && !ints) return false;
        st.pop_back();
        st.pop_back();
        uint32_t k = pick(3);
        emit(k == 0 ? "and" : k == 1 ? "or" : "xor");
        auto a = static_cast<int32_t>(x.v), b = static_cast<int32_t>(y.v);
        int32_t r = k == 0 ? (a & b) : k == 1 ? (a | b) : (a ^ b);
        if (bools) r = k == 0 ? (a && b) : k == 1 ? (a || b) : (a != b);
        st.push_back({bools ? Val::Bool : Val::Int, static_cast<double>(r)});
        return true;
    }

    std::mt19937 rng;
    std::vector<Val> st;
    std::ostringstream text;
};

struct Case {
    std::vector<double> in;
    std::string body;
    std::vector<Val> expected;  // the generator's view of the outputs
};

}  // namespace

// All 400 programs go into one PostScript file, each printing "#k" and then its stack or ERR; the
// output is split back per case, and each program is also built as a type 4 function and evaluated
// here.
TEST(FunctionType4Calculator, RandomProgramsMatchGhostscript) {
    ASSERT_EQ(testutil::run("command -v gs > /dev/null"), 0) << "Ghostscript (gs) is missing";
    ProgramMaker maker(20260412);
    std::mt19937 rng(7);
    std::vector<Case> cases(400);
    std::string ps;
    std::vector<std::string> bodies;
    for (size_t k = 0; k < cases.size(); ++k) {
        Case& c = cases[k];
        // One to three inputs, each a multiple of 1/64 in [0, 1], matching the Domain of 0 1 per
        // input.
        size_t m = 1 + rng() % 3;
        for (size_t i = 0; i < m; ++i) c.in.push_back(static_cast<double>(rng() % 65) / 64);
        c.body = maker.make(c.in);
        c.expected = maker.outputs();
        std::string ins, domain, range;
        for (double x : c.in) ins += std::to_string(x) + " ", domain += "0 1 ";
        for (size_t j = 0; j < c.expected.size(); ++j) range += "-1000000000000.0 1000000000000.0 ";
        // stopped catches any error and prints ERR; otherwise each counttomark -1 roll brings up
        // the value just above the mark, so == prints the stack bottom first and the mark is
        // popped last.
        ps += "(#" + std::to_string(k) + ") = mark " + ins + "{ " + c.body +
              "} stopped { cleartomark (ERR) = } "
              "{ counttomark { counttomark -1 roll == } repeat pop } ifelse\n";
        bodies.push_back(
            gfxtest::streamText("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]",
                                "{ " + c.body + "}"));
    }
    testutil::TempDir dir;
    testutil::writeFile(dir.file("p.ps"), ps);
    ASSERT_EQ(testutil::run("gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + dir.file("p.ps") + " > " +
                            dir.file("out.txt") + " 2>&1"),
              0);
    std::istringstream out(testutil::readFile(dir.file("out.txt")));
    std::vector<std::vector<std::string>> gsOut(cases.size());
    std::string line;
    long current = -1;
    while (std::getline(out, line)) {
        // A line starting with '#' selects the case; every other line belongs to the case selected
        // last.
        if (!line.empty() && line[0] == '#')
            current = std::strtol(line.c_str() + 1, nullptr, 10);
        else if (current >= 0 && static_cast<size_t>(current) < cases.size())
            gsOut[static_cast<size_t>(current)].push_back(line);
    }

    // The lookup below assumes the k-th body is object number 4 + k.
    gfxtest::TestDoc doc(bodies);
    int compared = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::vector<std::string>& g = gsOut[k];
        // Programs that Ghostscript printed nothing for, or reported ERR on, are skipped.
        if (g.empty() || g[0] == "ERR") continue;  // Ghostscript refused the program
        ASSERT_GE(g.size(), c.expected.size()) << c.body;
        testutil::DiagCapture diags;
        std::unique_ptr<PdfFunction> f(
            PdfFunction::fromObject(**doc.obj(4 + static_cast<int>(k)), 0));
        ASSERT_TRUE(f) << c.body;
        double in[32] = {}, res[32] = {};
        for (size_t i = 0; i < c.in.size(); ++i) in[i] = c.in[i];
        f->evaluate(in, res);
        EXPECT_TRUE(diags.list.empty())
            << "program " << k << ": { " << c.body << "}: " << diags.list[0].msg;
        const size_t n = c.expected.size();
        for (size_t j = 0; j < n; ++j) {
            // Ghostscript prints the whole stack, so the last n lines line up with the n expected
            // outputs.
            double want = std::strtod(g[g.size() - n + j].c_str(), nullptr);
            // A relative 1e-6 of the larger magnitude, plus four times the estimated float error,
            // plus a tiny absolute term for results near zero.
            double tol =
                1e-6 * std::max(std::fabs(want), std::fabs(res[j])) + 4 * c.expected[j].err + 1e-12;
            EXPECT_NEAR(res[j], want, tol) << "program " << k << ": { " << c.body << "} output "
                                           << j << " (ours " << res[j] << ")";
        }
        ++compared;
    }
    // At least 300 of the 400 programs must have been compared.
    EXPECT_GE(compared, 300);
}
