// The native gateways' side of the argument rules (gateway/arguments.hpp):
// each input described from its octave_value and read where it is, the
// output made as Octave's own array for the kernel to write, and a refusal
// raised with the text that Octave gives a MEX function's.
#ifndef HALFMEX_OCTAVE_ARGUMENTS_HPP
#define HALFMEX_OCTAVE_ARGUMENTS_HPP

// Flush-to-zero set while the plug-in loads, undone as it loads.
#include "plugin_load.hpp"

#include "arguments.hpp"
#include "built_for.hpp"
#include "hooks.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <octave/oct.h>
#include <octave/version.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace halfmex {
namespace native {

// Input k of a call to a function that takes `takes` inputs, described for
// the checks when the call has that many. A full real double array is held
// for the call as the octave_value's own NDArray, shared, not copied, and
// only through const access: a writable accessor (fortran_vec) would copy
// an array that another variable shares. Values that keep no array of
// doubles (ranges, diagonal matrices, scalars) are made into one here, as
// the MEX interface makes them.
class Input {
public:
    Input(const octave_value_list& args, int k, int takes) : description_() {
        if (args.length() != takes) return;
        const octave_value& value = args(k);
        className_ = value.class_name();
        description_.className = className_.c_str();
        description_.isComplex = value.iscomplex();
        description_.isSparse = value.issparse();
        if (isFullRealDouble(description_)) {
            array_ = value.array_value();
            const NDArray& array = array_;
            description_.data = array.data();
            describeDimensions(array.dims());
        } else {
            describeDimensions(value.dims());
        }
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const ArrayDescription& description() const { return description_; }

private:
    // By the dimensions alone: an object's numel may be a method of its own.
    void describeDimensions(const dim_vector& dims) {
        description_.rows = dims(0);
        description_.columns = dims.numel(1);
        description_.elements = dims.numel();
    }

    std::string className_;
    NDArray array_;
    ArrayDescription description_;
};

inline unsigned long long sizeMax() { return std::numeric_limits<octave_idx_type>::max(); }

// A column of `length` doubles as Octave's own array, its elements left for
// the kernel to write. From Octave 7 on, NDArray(dims) first sets every
// element to zero, a whole pass over memory that is written again at once;
// an array made from an allocation of its own is not. An array of 32 MB and
// more, which glibc's malloc maps on its own, is advised onto transparent
// huge pages where Linux offers them only on advice: each 4 KB page of a
// fresh output otherwise costs a page fault, and these cost several times
// the copy itself.
inline NDArray uninitializedColumn(octave_idx_type length) {
#if OCTAVE_MAJOR_VERSION >= 7
    std::allocator<double> allocator;
    double* data = allocator.allocate(length);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (length >= (octave_idx_type(32) << 20) / octave_idx_type(sizeof(double))) {
        const std::uintptr_t huge = std::uintptr_t(2) << 20;
        const std::uintptr_t begin =
            (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data + length) & ~(huge - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    try {
        return NDArray(Array<double>(data, dim_vector(length, 1)));
    } catch (...) {
        allocator.deallocate(data, length);
        throw;
    }
#else
    return NDArray(dim_vector(length, 1));  // uninitialised before Octave 7
#endif
}

// Octave puts a MEX function's name before its message and shows a native
// function's message as given, so the name is put here: the same text for
// both, and for the help files' own code.
[[noreturn]] inline void raise(const char* function, const Refusal& r) {
    error_with_id(r.id, "%s: %s", function, r.message);
}

// First in every call, from the entry point compiled for the baseline: on a
// CPU that lacks what the gateway is compiled for, the call is refused with
// function:build before any other code of the gateway runs (the core checks
// its own).
HALFMEX_BASELINE inline void refuseOnLackingCpu(const char* function, const char* id) {
    if (const char* lacked = lackedInstructions())
        error_with_id(id, "%s: %s.", function, lacked);
}

}  // namespace native
}  // namespace halfmex

// Around DEFUN_DLD: its function and the installer that Octave runs when it
// loads the file, compiled for the baseline (built_for.hpp), so that loading
// and the entry's check run on any CPU of the architecture.
#define HALFMEX_PRAGMA(text) _Pragma(#text)
#if HALFMEX_BUILT_FOR_NEWER_CPU && defined(__clang__)
#define HALFMEX_BASELINE_BEGIN HALFMEX_PRAGMA(clang attribute push(HALFMEX_BASELINE, apply_to = function))
#define HALFMEX_BASELINE_END HALFMEX_PRAGMA(clang attribute pop)
#elif HALFMEX_BUILT_FOR_NEWER_CPU && defined(__GNUC__)
#define HALFMEX_GCC_TARGET(target) HALFMEX_PRAGMA(GCC target(target))
#define HALFMEX_BASELINE_BEGIN \
    HALFMEX_PRAGMA(GCC push_options) HALFMEX_GCC_TARGET(HALFMEX_BASELINE_TARGET)
#define HALFMEX_BASELINE_END HALFMEX_PRAGMA(GCC pop_options)
#else
#define HALFMEX_BASELINE_BEGIN
#define HALFMEX_BASELINE_END
#endif

#endif
