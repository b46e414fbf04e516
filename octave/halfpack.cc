// p = halfpack(A) as a native Octave function: A read where it is, p made
// as Octave's own array and written by the kernel. Its help is the help
// file's (halfpack.m), which the build writes into halfpack_help.h
// (help_header.m): Octave shows a .oct function's help from the function
// alone, never from a .m file beside it, while test and demo read the .m.
#include "octave_arguments.hpp"

#include "halfpack_help.h"

namespace {

octave_value_list halfpack(const octave_value_list& args, int nargout) {
    using namespace halfmex;
    const native::Input A(args, 0, 1);
    const ArrayDescription given[] = {A.description()};
    PackArguments pack = PackArguments();
    Refusal refusal;
    if (!checkHalfpack(nargout, args.length(), given, native::sizeMax(), pack, refusal))
        native::raise("halfpack", refusal);

    NDArray p = native::uninitializedColumn(pack.length);
    packUpper(pack.a, pack.n, p.fortran_vec());
    return ovl(p);
}

}  // namespace

HALFMEX_BASELINE_BEGIN
DEFUN_DLD(halfpack, args, nargout, HALFMEX_HELP) {
    halfmex::undoLoadFlushOnFirstCall();
    halfmex::native::refuseOnLackingCpu("halfpack", "halfpack:build");
    return halfpack(args, nargout);
}
HALFMEX_BASELINE_END
