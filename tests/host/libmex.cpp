// The stand-in MEX library: raising an error, and calling a plug-in so that
// an error comes back to the caller. The error unwinds by longjmp, which
// crosses DLL boundaries where C++ exceptions from a statically linked
// runtime do not; a gateway holds no object with a destructor when it
// raises, so skipping its frames loses nothing.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host_api.h"

namespace {

struct PendingCall {
    std::jmp_buf back;
    char* id;
    size_t idSize;
    char* message;
    size_t messageSize;
};

PendingCall* gCall = nullptr;

void copyCut(char* to, size_t size, const char* from) {
    if (size == 0) return;
    std::snprintf(to, size, "%s", from ? from : "");
}

}  // namespace

extern "C" {

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
    if (!gCall) {
        std::fprintf(stderr, "mexErrMsgIdAndTxt outside a call: %s\n", id ? id : "");
        std::abort();
    }
    copyCut(gCall->id, gCall->idSize, id);
    if (gCall->messageSize > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(gCall->message, gCall->messageSize, format, args);
        va_end(args);
    }
    std::longjmp(gCall->back, 1);
}

int hostCallMexFunction(MexFunction fn, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                        char* id, size_t idSize, char* message, size_t messageSize) {
    const int slots = nlhs > 1 ? nlhs : 1;
    for (int k = 0; k < slots; ++k) plhs[k] = nullptr;
    PendingCall call;
    call.id = id;
    call.idSize = idSize;
    call.message = message;
    call.messageSize = messageSize;
    PendingCall* const outer = gCall;
    gCall = &call;
    if (setjmp(call.back) != 0) {
        gCall = outer;
        for (int k = 0; k < slots; ++k) {
            mxDestroyArray(plhs[k]);
            plhs[k] = nullptr;
        }
        return 0;
    }
    fn(nlhs, plhs, nrhs, prhs);
    gCall = outer;
    copyCut(id, idSize, "");
    copyCut(message, messageSize, "");
    return 1;
}

}  // extern "C"
