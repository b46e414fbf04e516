// The argument rules of halfpack and halfmul, stated once for every host.
// Each gateway describes its inputs through its own host's API (libmx in
// mex/, Octave's octave_value in octave/); these checks turn the
// descriptions into the kernel's arguments, or into the identifier and
// message of the refusal that the gateway raises. Nothing here allocates,
// raises or calls the host. Messages do not name the function: hosts show
// that beside them.
#ifndef HALFMEX_ARGUMENTS_HPP
#define HALFMEX_ARGUMENTS_HPP

// The gateways are built with the core, under the same rules.
#include "strict_fp.hpp"

#include "packed.hpp"

#include <cstddef>
#include <cstring>

namespace halfmex {

// One input as its host shows it.
struct ArrayDescription {
    const char* className;  // "double", "int32", "cell", "function_handle", ...
    bool isComplex;
    bool isSparse;
    unsigned long long rows;
    unsigned long long columns;  // the product of every dimension after the first
    unsigned long long elements;
    const double* data;  // its doubles in storage order; null unless a full real double array
};

// A refused call: the identifier "function:what" and the whole message.
struct Refusal {
    char id[32];
    char message[1024];
};

// What packUpper(a, n, out) needs, and the length of out.
struct PackArguments {
    const double* a;
    Dim n;
    Dim length;
};

// What multiplyPacked(p, x, n, y) needs; y holds n doubles.
struct MultiplyArguments {
    const double* p;
    const double* x;
    Dim n;
};

namespace {

// A message written piece by piece into a refusal, cut short at its end.
class Text {
public:
    template <std::size_t Size>
    explicit Text(char (&buf)[Size]) : out_(buf), size_(Size), used_(0) {
        out_[0] = '\0';
    }

    Text& operator<<(const char* s) {
        while (*s && used_ + 1 < size_) out_[used_++] = *s++;
        out_[used_] = '\0';
        return *this;
    }
    Text& operator<<(unsigned long long v) {
        char digits[24];
        std::size_t k = sizeof digits - 1;
        digits[k] = '\0';
        do {
            digits[--k] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        return *this << digits + k;
    }
    Text& operator<<(long long v) {
        if (v >= 0) return *this << static_cast<unsigned long long>(v);
        // Negated in unsigned arithmetic, which holds the most negative value too.
        return *this << "-" << (0ULL - static_cast<unsigned long long>(v));
    }
    Text& operator<<(int v) { return *this << static_cast<long long>(v); }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_;
};

// Starts the refusal "fn:what" and returns its message to be written.
inline Text refuse(Refusal& r, const char* fn, const char* what) {
    const std::size_t f = std::strlen(fn), w = std::strlen(what);
    r.id[0] = '\0';
    if (f + 1 + w < sizeof r.id) {
        std::memcpy(r.id, fn, f);
        r.id[f] = ':';
        std::memcpy(r.id + f + 1, what, w + 1);
    }
    return Text(r.message);
}

inline const char* plural(long long count) { return count == 1 ? "" : "s"; }

inline long long signedCount(unsigned long long v) { return static_cast<long long>(v); }

inline bool countsAreRight(const char* fn, int outputs, int inputs, int expected, const char* usage,
                           Refusal& r) {
    if (inputs != expected) {
        refuse(r, fn, "nargin") << expected << " input" << plural(expected) << " expected ("
                                << usage << "); " << inputs << " given.";
        return false;
    }
    if (outputs > 1) {
        refuse(r, fn, "nargout") << "one output is returned; " << outputs << " requested.";
        return false;
    }
    return true;
}

inline bool isFullRealDouble(const ArrayDescription& a) {
    return std::strcmp(a.className, "double") == 0 && !a.isComplex && !a.isSparse;
}

inline bool isFullRealDouble(const char* fn, const ArrayDescription& a, const char* name,
                             Refusal& r) {
    if (isFullRealDouble(a)) return true;
    const char* cls = a.className;
    Text text = refuse(r, fn, "type");
    text << name << " must be a full real double array, but it is ";
    if (std::strcmp(cls, "function_handle") == 0) {
        text << "a function handle.";
        return false;
    }
    if (std::strcmp(cls, "inline") == 0) {
        text << "an inline function.";
        return false;
    }
    // Arrays of data by their class name; any other class is an object.
    static const char* const arrays[] = {"double",  "single", "int8",   "uint8", "int16",
                                         "uint16",  "int32",  "uint32", "int64", "uint64",
                                         "logical", "char",   "cell",   "struct"};
    const char* kind = "object";
    for (std::size_t k = 0; k < sizeof arrays / sizeof arrays[0]; ++k)
        if (std::strcmp(cls, arrays[k]) == 0) kind = "array";
    const char* sparse = a.isSparse ? "sparse " : "";
    const char* complex = a.isComplex ? "complex " : "";
    const char* first = *sparse ? sparse : *complex ? complex : cls;
    const char* article = first[0] && std::strchr("aeio", first[0]) ? "an " : "a ";
    text << article << sparse << complex << cls << " " << kind << ".";
    return false;
}

// Whether a length fits the size type of the host's arrays, whose largest
// value is sizeMax: 32 bits in a MATLAB build with -compatibleArrayDims,
// even on a 64-bit host.
inline bool fitsSize(Dim length, unsigned long long sizeMax) {
    return length >= 0 && static_cast<unsigned long long>(length) <= sizeMax;
}

inline bool fitsSize(const char* fn, Dim length, const char* what, unsigned long long sizeMax,
                     Refusal& r) {
    if (fitsSize(length, sizeMax)) return true;
    refuse(r, fn, "size") << what << " = " << static_cast<long long>(length)
                          << " is more than this build's array size type holds (" << sizeMax
                          << "); build it with 64-bit sizes (build_halfmex does; with mex, "
                             "-largeArrayDims).";
    return false;
}

// p = halfpack(A). given holds the inputs' descriptions when there are as
// many as halfpack takes (it is not read otherwise); sizeMax is the largest
// value of the host's array size type. True with pack set, or false with
// the refusal set.
inline bool checkHalfpack(int outputs, int inputs, const ArrayDescription* given,
                          unsigned long long sizeMax, PackArguments& pack, Refusal& r) {
    if (!countsAreRight("halfpack", outputs, inputs, 1, "a real matrix A", r)) return false;
    const ArrayDescription& A = given[0];
    if (!isFullRealDouble("halfpack", A, "A", r)) return false;
    if (A.columns < A.rows) {
        refuse(r, "halfpack", "shape")
            << "A must have at least as many columns as rows, but it is " << signedCount(A.rows)
            << "-by-" << signedCount(A.columns) << ".";
        return false;
    }
    // A holds n*n doubles, so n and n(n+1)/2 fit a Dim; the length may not
    // fit the host's size type.
    pack.a = A.data;
    pack.n = static_cast<Dim>(A.rows);
    pack.length = packedLength(pack.n);
    return fitsSize("halfpack", pack.length, "the packed length n(n+1)/2", sizeMax, r);
}

// y = halfmul(p, x), as checkHalfpack; a build that cannot give the
// defined bits here (multiplyPackedFault) refuses every call that passes.
inline bool checkHalfmul(int outputs, int inputs, const ArrayDescription* given,
                         unsigned long long sizeMax, MultiplyArguments& call, Refusal& r) {
    if (!countsAreRight("halfmul", outputs, inputs, 2, "a packed vector p and a vector x", r))
        return false;
    const ArrayDescription& p = given[0];
    const ArrayDescription& x = given[1];
    if (!isFullRealDouble("halfmul", p, "p", r) || !isFullRealDouble("halfmul", x, "x", r))
        return false;
    if (x.elements < x.rows) {
        refuse(r, "halfmul", "shape")
            << "x must have at least one column, but it is " << signedCount(x.rows) << "-by-0.";
        return false;
    }
    // x holds its n rows, so n fits a Dim.
    const Dim n = static_cast<Dim>(x.rows);
    const Dim need = packedLength(n);
    const long long have = signedCount(p.elements);
    const long long rows = static_cast<long long>(n);
    if (need < 0) {
        refuse(r, "halfmul", "length")
            << "x has n = " << rows << " rows, whose packed length n(n+1)/2 is too large for "
            << "this host; p holds " << have << " element" << plural(have) << ".";
        return false;
    }
    if (p.elements < static_cast<unsigned long long>(need)) {
        refuse(r, "halfmul", "length")
            << "x has n = " << rows << " row" << plural(rows)
            << ", so p must hold n(n+1)/2 = " << static_cast<long long>(need) << " element"
            << plural(need) << ", but it holds " << have << ".";
        return false;
    }
    if (!fitsSize("halfmul", n, "x's row count n", sizeMax, r)) return false;
    if (const char* fault = multiplyPackedFault()) {
        refuse(r, "halfmul", "build") << fault << ".";
        return false;
    }
    call.p = p.data;
    call.x = x.data;
    call.n = n;
    return true;
}

}  // namespace
}  // namespace halfmex

#endif
