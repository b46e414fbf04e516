// y = halfmul(p, x) as a native Octave function: p and x read where they
// are, y made as Octave's own array and written by the kernel. Its help is
// the help file's (halfmul.m), written into halfmul_help.h by the build
// (help_header.m), as for halfpack.
#include "octave_arguments.hpp"

#include "halfmul_help.h"

namespace {

octave_value_list halfmul(const octave_value_list& args, int nargout) {
    using namespace halfmex;
    const native::Input p(args, 0, 2), x(args, 1, 2);
    const ArrayDescription given[] = {p.description(), x.description()};
    MultiplyArguments call = MultiplyArguments();
    Refusal refusal;
    if (!checkHalfmul(nargout, args.length(), given, native::sizeMax(), call, refusal))
        native::raise("halfmul", refusal);

    NDArray y = native::uninitializedColumn(call.n);
    multiplyPacked(call.p, call.x, call.n, y.fortran_vec());
    return ovl(y);
}

}  // namespace

HALFMEX_BASELINE_BEGIN
DEFUN_DLD(halfmul, args, nargout, HALFMEX_HELP) {
    halfmex::undoLoadFlushOnFirstCall();
    halfmex::native::refuseOnLackingCpu("halfmul", "halfmul:build");
    return halfmul(args, nargout);
}
HALFMEX_BASELINE_END
