// Octave raises a compiled function's errors as C++ exceptions, which must
// unwind through the gateway's frames: where they have no unwind tables,
// the first refused call aborts the host. So on ELF and on 32-bit MinGW,
// whose exceptions unwind by the same tables (64-bit Windows always has
// them), a build with -fno-exceptions gets them all the same: wherever the
// compiler writes CFI directives (for -fasynchronous-unwind-tables, or for
// -g's .debug_frame, which mkoctfile always asks for), the assembler is
// told to put them in .eh_frame too. Without CFI directives there is
// nothing to put there, and the build is refused.
#ifndef HALFMEX_UNWIND_TABLES_HPP
#define HALFMEX_UNWIND_TABLES_HPP

#if defined(__GNUC__) && !defined(__EXCEPTIONS) && \
    (defined(__ELF__) ||                           \
     (defined(__MINGW32__) && !defined(__SEH__) && !defined(__USING_SJLJ_EXCEPTIONS__)))
#if !defined(__GCC_HAVE_DWARF2_CFI_ASM)
#error "halfmex: -fno-exceptions with -fno-asynchronous-unwind-tables makes the host abort on the first error; drop one of them"
#elif defined(__clang__)
// clang writes its own .cfi_sections after any file-scope asm, and the
// assembler keeps the last one, so this one stands in a function.
namespace halfmex {
namespace {
__attribute__((used)) void unwindTablesForEveryFunction() {
    __asm__(".cfi_sections .eh_frame, .debug_frame");
}
}  // namespace
}  // namespace halfmex
#else
// GCC writes its own first in the file; this one comes before any function.
__asm__(".cfi_sections .eh_frame, .debug_frame");
#endif
#endif

#endif
