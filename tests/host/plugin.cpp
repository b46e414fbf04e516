#include "plugin.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

namespace host {

namespace {

#ifdef _WIN32
// By full path: LoadLibraryA given a bare name searches the program's own
// folder first, and would load a plug-in of that name from there instead.
// The altered search path finds the plug-in's libraries next to it.
void* openLibrary(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return nullptr;
    return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
void* findSymbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void closeLibrary(void* lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
std::string lastError() { return "Windows error " + std::to_string(GetLastError()); }
std::string loadedFile(void* lib, void*) {
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(lib), name, sizeof name);
    return length == 0 || length >= sizeof name ? std::string() : std::string(name, length);
}
#else
// A bare file name means the file in the current folder, as on Windows,
// not a search of the system's library folders.
void* openLibrary(const std::string& path) {
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* findSymbol(void* lib, const char* name) { return dlsym(lib, name); }
void closeLibrary(void* lib) { dlclose(lib); }
std::string lastError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}
std::string loadedFile(void*, void* entry) {
    Dl_info info;
    if (!dladdr(entry, &info) || !info.dli_fname) return std::string();
    char* real = realpath(info.dli_fname, nullptr);
    if (!real) return info.dli_fname;
    const std::string file(real);
    free(real);
    return file;
}
#endif

}  // namespace

std::unique_ptr<Plugin> Plugin::open(const std::string& path, std::string* error) {
    void* lib = openLibrary(path);
    if (!lib) {
        *error = "cannot load " + path + ": " + lastError();
        return nullptr;
    }
    void* entry = findSymbol(lib, "mexFunction");
    if (!entry) {
        *error = path + " has no mexFunction";
        closeLibrary(lib);
        return nullptr;
    }
    return std::unique_ptr<Plugin>(
        new Plugin(lib, reinterpret_cast<MexFunction>(entry), loadedFile(lib, entry)));
}

Plugin::~Plugin() { closeLibrary(library_); }

CallResult Plugin::call(int nlhs, const std::vector<const mxArray*>& inputs) const {
    std::vector<mxArray*> slots(nlhs > 1 ? nlhs : 1, nullptr);
    char id[256];
    char message[1024];
    std::vector<const mxArray*> prhs(inputs);
    CallResult result;
    result.ok = hostCallMexFunction(entry_, nlhs, slots.data(), static_cast<int>(prhs.size()),
                                    prhs.data(), id, sizeof id, message, sizeof message) != 0;
    result.id = id;
    result.message = message;
    for (mxArray* a : slots)
        if (a) result.outputs.emplace_back(a);
    return result;
}

}  // namespace host
