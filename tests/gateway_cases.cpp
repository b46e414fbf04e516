#include "gateway_cases.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "bits.hpp"
#include "fp_state.hpp"
#include "packed.hpp"
#include "refused_calls.hpp"
#include "result_table.hpp"

namespace gateway_cases {

namespace {

using host::Array;
using testing_bits::bitsOf;
using Inputs = std::vector<Array>;

Array doubles(mwSize m, mwSize n, const std::vector<double>& values = {}) {
    Array a(mxCreateDoubleMatrix(m, n, mxREAL));
    if (!values.empty())
        std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
    return a;
}

Array ndDoubles(std::vector<mwSize> dims, const std::vector<double>& values) {
    Array a(mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL));
    std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
    return a;
}

template <class... A>
Inputs inputs(A... arrays) {
    Inputs v;
    (v.push_back(std::move(arrays)), ...);
    return v;
}

std::vector<const mxArray*> borrow(const Inputs& inputs) {
    std::vector<const mxArray*> v;
    for (const Array& a : inputs) v.push_back(a.get());
    return v;
}

std::string describe(const std::vector<double>& v) {
    std::string s = "[";
    char buf[64];
    for (double d : v) {
        std::snprintf(buf, sizeof buf, "%s%.17g", s.size() > 1 ? " " : "", d);
        s += buf;
    }
    return s + "]";
}

// A successful call with one m x 1 result whose doubles are `want`, bit for bit.
void expectResult(Expect& e, const host::CallResult& r, const std::vector<double>& want) {
    if (!e.that(r.ok, "the call failed: " + r.id + ": " + r.message)) return;
    if (!e.that(r.outputs.size() == 1, "one output expected")) return;
    const mxArray* y = r.outputs[0].get();
    if (!e.that(mxGetM(y) == want.size() && mxGetN(y) == 1 && mxIsDouble(y) && !mxIsComplex(y),
                "the result is not a real " + std::to_string(want.size()) + "-by-1 column"))
        return;
    std::vector<double> got(want.size());
    if (!want.empty()) std::memcpy(got.data(), mxGetPr(y), want.size() * sizeof(double));
    bool same = true;
    for (std::size_t k = 0; k < want.size(); ++k) same = same && bitsOf(got[k]) == bitsOf(want[k]);
    e.that(same, "result " + describe(got) + ", expected " + describe(want));
}

void expectRefusal(Expect& e, const host::CallResult& r, const refused_calls::Call& want) {
    if (!e.that(!r.ok, "the call was accepted; expected " + want.id)) return;
    e.that(r.id == want.id && r.message == want.message,
           "error " + r.id + " \"" + r.message + "\", expected " + want.id + " \"" +
               want.message + "\"");
    e.that(r.outputs.empty(), "a refused call left an output");
}

struct Accepted {
    const char* name;
    const char* function;
    std::function<Inputs()> makeInputs;
    std::vector<double> result;
};

std::vector<Accepted> acceptedCalls() {
    const double big = 1e16;
    return {
        {"halfpack 3x3 reads the upper triangle",
         "halfpack",
         [] {
             return inputs(doubles(3, 3, {1, 4, 7, 2, 5, 8, 3, 6, 9}));
         },
         {1, 2, 5, 3, 6, 9}},
        {"halfpack 2x3 ignores the third column",
         "halfpack",
         [] {
             return inputs(doubles(2, 3, {1, 4, 2, 5, 3, 6}));
         },
         {1, 2, 5}},
        {"halfpack of a row takes its first element",
         "halfpack",
         [] {
             return inputs(doubles(1, 4, {8, 9, 10, 11}));
         },
         {8}},
        {"halfpack of a scalar", "halfpack", [] { return inputs(doubles(1, 1, {-0.0})); }, {-0.0}},
        {"halfpack of 0x0", "halfpack", [] { return inputs(doubles(0, 0)); }, {}},
        {"halfpack of 0x5", "halfpack", [] { return inputs(doubles(0, 5)); }, {}},
        {"halfpack of 2x1x3 uses its leading 2x2 block",
         "halfpack",
         [] {
             return inputs(ndDoubles({2, 1, 3}, {1, 2, 3, 4, 5, 6}));
         },
         {1, 3, 4}},
        {"halfmul 3x3 by ones",
         "halfmul",
         [] {
             return inputs(doubles(6, 1, {1, 2, 5, 3, 6, 9}), doubles(3, 1, {1, 1, 1}));
         },
         {6, 13, 18}},
        {"halfmul sums in column order",
         "halfmul",
         [big] {
             return inputs(doubles(6, 1, {big, 1, 0, -big, 0, 0}), doubles(3, 1, {1, 1, 1}));
         },
         {0, 1, -big}},
        {"halfmul starts each sum from +0",
         "halfmul",
         [] { return inputs(doubles(1, 1, {-1}), doubles(1, 1, {0})); },
         {0.0}},
        {"halfmul with x of 0 rows reads no p",
         "halfmul",
         [] { return inputs(doubles(0, 0), doubles(0, 1)); },
         {}},
        {"halfmul with x a row takes n = 1",
         "halfmul",
         [] {
             return inputs(doubles(1, 1, {3}), doubles(1, 3, {2, 5, 7}));
         },
         {6}},
        {"halfmul uses the first column of x",
         "halfmul",
         [] {
             return inputs(doubles(3, 1, {1, 2, 3}), doubles(2, 2, {1, 1, 100, 100}));
         },
         {3, 5}},
        {"halfmul takes p as a row",
         "halfmul",
         [] {
             return inputs(doubles(1, 6, {1, 2, 5, 3, 6, 9}), doubles(3, 1, {1, 1, 1}));
         },
         {6, 13, 18}},
        {"halfmul ignores elements of p past n(n+1)/2",
         "halfmul",
         [] {
             return inputs(doubles(2, 4, {1, 2, 5, 3, 6, 9, 1e300, 1e300}),
                           doubles(3, 1, {1, 1, 1}));
         },
         {6, 13, 18}},
    };
}

const host::Plugin& plugin(const Plugins& p, const std::string& function) {
    return function == "halfpack" ? p.halfpack : p.halfmul;
}

}  // namespace

std::vector<Case> cases() {
    std::vector<Case> all;
    // First, so that the plug-in's first use, and the self-check it runs,
    // also happen in the mangled mode.
    all.push_back(
        {"halfmul gives the defined bits whatever mode the host is in, and leaves it so",
         [](const Plugins& p, Expect& e) {
             if (!fp_state::kCanSet) return;
             struct Known {
                 const char* needs;
                 std::vector<double> p, x;
                 double y0;
             };
             const Known known[] = {
                 {"subnormal results kept", {0x1p-1000}, {0x1p-40}, 0x1p-1040},
                 {"subnormal inputs read", {0x1p-1060}, {1.0}, 0x1p-1060},
                 {"rounding to nearest", {1.0, 0x1p-53 + 0x1p-64, 0.0}, {1.0, 1.0}, 1 + 0x1p-52},
             };
             for (const Known& k : known) {
                 const Inputs in = inputs(doubles(k.p.size(), 1, k.p), doubles(k.x.size(), 1, k.x));
                 const fp_state::Mangled host;
                 const host::CallResult r = p.halfmul.call(1, borrow(in));
                 e.that(fp_state::mode() == host.expected(),
                        std::string("the host's mode changed (") + k.needs + ")");
                 e.that(r.ok && bitsOf(mxGetPr(r.outputs[0].get())[0]) == bitsOf(k.y0),
                        std::string("wrong result: ") + k.needs);
             }
         }});
    for (Accepted a : acceptedCalls()) {
        all.push_back({a.name, [a](const Plugins& p, Expect& e) {
                           const Inputs in = a.makeInputs();
                           expectResult(e, plugin(p, a.function).call(1, borrow(in)), a.result);
                       }});
    }
    all.push_back({"a call asking for no output still answers", [](const Plugins& p, Expect& e) {
                       const Inputs in = inputs(doubles(1, 1, {4}));
                       expectResult(e, p.halfpack.call(0, borrow(in)), {4});
                   }});
    all.push_back(
        {"packedLength on both sides of the 32-bit limits", [](const Plugins&, Expect& e) {
             // n(n+1) overflows 32 bits from n = 46341; n(n+1)/2 from n = 65536.
             const std::int32_t n32[] = {46340, 46341, 65535, 65536};
             const std::int32_t want32[] = {1073720970, 1073767311, 2147450880, -1};
             for (int k = 0; k < 4; ++k) {
                 e.that(halfmex::packedLengthIn<std::int32_t>(n32[k]) == want32[k],
                        "32-bit packedLength(" + std::to_string(n32[k]) + ")");
                 const halfmex::Dim want = sizeof(halfmex::Dim) == 4
                                               ? want32[k]
                                               : halfmex::Dim(n32[k]) * (n32[k] + 1) / 2;
                 e.that(halfmex::packedLength(n32[k]) == want,
                        "packedLength(" + std::to_string(n32[k]) + ") of this build");
             }
         }});
    for (const refused_calls::Call& r : refused_calls::calls()) {
        all.push_back({r.text, [r](const Plugins& p, Expect& e) {
                           Inputs in;
                           for (const std::string& input : r.inputs)
                               in.push_back(refused_calls::make(input));
                           expectRefusal(e, plugin(p, r.function).call(r.outputs, borrow(in)), r);
                       }});
    }
    return all;
}

void runCase(const Case& c, const Plugins& plugins, Expect& expect) {
    const size_t before = hostLiveArrays();
    c.run(plugins, expect);
    expect.that(hostLiveArrays() == before, "the call left arrays behind in the host");
}

std::vector<std::string> resultTable(const Plugins& plugins) {
    std::vector<std::string> lines;
    for (const result_table::Input& in : result_table::inputs()) {
        const mwSize n = in.n;
        Array s = doubles(n, n, in.s);
        Array x = doubles(n, 1, in.x);
        const host::CallResult packed = plugins.halfpack.call(1, {s.get()});
        if (!packed.ok) return {"halfpack failed: " + packed.message};
        const host::CallResult y = plugins.halfmul.call(1, {packed.outputs[0].get(), x.get()});
        if (!y.ok) return {"halfmul failed: " + y.id + ": " + y.message};
        const mxArray* p = packed.outputs[0].get();
        lines.push_back(result_table::line(n, result_table::hash(mxGetPr(p), mxGetNumberOfElements(p)),
                                           result_table::hash(mxGetPr(y.outputs[0].get()), n)));
    }
    return lines;
}

}  // namespace gateway_cases
