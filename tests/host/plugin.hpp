// Loading a MEX plug-in by its file name and calling it as a host does.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_api.h"

namespace host {

struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

struct CallResult {
    bool ok = false;
    std::string id;  // set when the call raised an error
    std::string message;
    std::vector<Array> outputs;  // the slots the call filled, in order
};

class Plugin {
public:
    // Opens the shared library at path and finds its mexFunction; on failure
    // returns null and says why in *error.
    static std::unique_ptr<Plugin> open(const std::string& path, std::string* error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs) const;

    // The file the system loaded, as it names it (empty if it cannot say).
    const std::string& file() const { return file_; }

private:
    Plugin(void* library, MexFunction entry, std::string file)
        : library_(library), entry_(entry), file_(std::move(file)) {}
    void* library_;
    MexFunction entry_;
    std::string file_;
};

}  // namespace host
