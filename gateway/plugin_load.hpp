// What a plug-in does while it loads: code linked with -ffast-math
// (crtfastmath.o) switches the loading thread to flush-to-zero in a
// constructor of the plug-in, which this one undoes where it runs after
// it (hooks.hpp).
#ifndef HALFMEX_PLUGIN_LOAD_HPP
#define HALFMEX_PLUGIN_LOAD_HPP

#include "built_for.hpp"
#include "hooks.hpp"

#if defined(__GNUC__) || defined(__clang__)
namespace halfmex {
namespace {
HALFMEX_BASELINE __attribute__((constructor)) void undoFlushWhileThisPluginLoads() {
    undoLoadFlushFromConstructor();
}
}  // namespace
}  // namespace halfmex
#endif

#endif
