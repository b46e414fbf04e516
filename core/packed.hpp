// Packed symmetric storage: the layout shared by halfpack and halfmul, and
// the kernels that write and read it. Plain functions over raw doubles; no
// host, no allocation, no failure paths.
//
// Layout: an n x n symmetric S is kept as its upper triangle, column by
// column, each column from row 0 down to the diagonal. Element (r, c) with
// 0 <= r <= c < n stands at c(c+1)/2 + r; (r, c) with r > c is the element
// at the position of (c, r). The vector holds n(n+1)/2 doubles and no n.
//
// Declarations, and packedLength defined inline in integer arithmetic:
// including this header changes no floating-point code or rule of the file
// that includes it.
#ifndef HALFMEX_PACKED_HPP
#define HALFMEX_PACKED_HPP

#include <cstddef>
#include <limits>

namespace halfmex {

// Dimensions, lengths and positions: signed and pointer-wide, so 32 bits on
// a 32-bit host and 64 bits on a 64-bit one.
typedef std::ptrdiff_t Dim;

// n(n+1)/2 in Int, or -1 when n < 0 or the length does not fit in Int.
// The even factor is halved before the product, so nothing overflows.
template <class Int>
inline Int packedLengthIn(Int n) {
    if (n < 0) return -1;
    const bool even = n % 2 == 0;
    const Int a = even ? n / 2 : n;
    const Int b = even ? n + 1 : n / 2 + 1;  // an even n is below the odd maximum
    if (a != 0 && b > std::numeric_limits<Int>::max() / a) return -1;
    return a * b;
}

// Number of doubles in the packed vector of an n x n matrix, or -1 when that
// length does not fit in Dim.
inline Dim packedLength(Dim n) { return packedLengthIn<Dim>(n); }

// out[c(c+1)/2 + r] = a[r + c*n] for 0 <= r <= c < n: the upper triangle of
// the column-major n x n block at a (column stride n). Reads nothing below
// the diagonal or past column n-1; writes packedLength(n) doubles, bit for bit.
void packUpper(const double* a, Dim n, double* out);

// y = S*x for the S that the first packedLength(n) doubles of p stand for.
// Every y[m] is summed from +0 over l = 0..n-1 in increasing order, each
// product S(m,l)*x[l] rounded before its add. x and y hold n doubles each;
// y must not overlap p or x. The best variant for this CPU runs; call it
// only when multiplyPackedFault() is null. (On a CPU that lacks what the
// build is compiled for, this and multiplyPackedReference set y to NaN
// instead of computing; packUpper copies all the same.)
// The floating-point mode: this and multiplyPackedReference compute in
// round-to-nearest with subnormals kept and every exception masked,
// whatever mode the calling thread is in (another library may have set
// flush-to-zero or enabled traps), and give the thread back its mode as
// they found it, sticky exception flags included: no flag says anything
// about the call, as which ones a faster variant raises differs from the
// plain walk.
void multiplyPacked(const double* p, const double* x, Dim n, double* y);

// The plain walk: p front to back once, every element used for its row and
// its mirror row. It defines the result that every faster variant matches.
void multiplyPackedReference(const double* p, const double* x, Dim n, double* y);

// Null when multiplyPacked can run here; otherwise why it cannot: this
// build does not compute the defined result (the plain walk failed its
// self-check), or the CPU lacks what the build computes with.
const char* multiplyPackedFault();

}  // namespace halfmex

#endif
