/*
 * Reaches libsndfile through function pointers looked up at run time rather than through linking.
 * Functions loads the library and its seven entry points once per process and caches them, or a
 * reason why that failed. Open is the only wrapper that checks for such a failure, so the other
 * wrappers rely on being given a handle that Open returned. OpenError reports either the load
 * failure or libsndfile's own text.
 */
#include "cli/SndFile.h"

#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

namespace VektoraCli {
namespace SndFile {

namespace {

// The library's interface version: the Debian package libsndfile1.
constexpr const char* kLibrary = "libsndfile.so.1";

// The resolved entry points; open stays null whenever the library or any function is missing, and
// that null is the one sign the wrappers test.
struct SFunctions {
    SNDFILE* (*open)(int, int, SF_INFO*, int) = nullptr;
    int (*close)(SNDFILE*) = nullptr;
    int (*command)(SNDFILE*, int, void*, int) = nullptr;
    sf_count_t (*readShort)(SNDFILE*, short*, sf_count_t) = nullptr;
    sf_count_t (*readDouble)(SNDFILE*, double*, sf_count_t) = nullptr;
    sf_count_t (*writeInt)(SNDFILE*, const int*, sf_count_t) = nullptr;
    const char* (*error)(SNDFILE*) = nullptr;
    std::string loadError; // empty once every function was found
};

template <class F>
bool Find(void* library, const char* name, F& function)
{
    // dlsym gives null for a symbol the library lacks, which Find reports as false.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

const SFunctions& Functions()
{
    static SFunctions functions;
    static std::once_flag once;
    // call_once makes the first caller do the loading while concurrent callers wait; every later
    // call reuses the result, a failure included.
    std::call_once(once, [] {
        // Kept loaded for the rest of the process.
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may give null; the library's name then goes into the message instead.
            const char* why = ::dlerror();
            functions.loadError = std::string("libsndfile cannot be loaded: ") + (why ? why : kLibrary);
            return;
        }
        if (!Find(library, "sf_open_fd", functions.open) || !Find(library, "sf_close", functions.close) ||
            !Find(library, "sf_command", functions.command) || !Find(library, "sf_readf_short", functions.readShort) ||
            !Find(library, "sf_readf_double", functions.readDouble) ||
            !Find(library, "sf_write_int", functions.writeInt) || !Find(library, "sf_strerror", functions.error)) {
            // Only open is cleared: Open then refuses every file, and the other pointers are
            // reached only with a handle from Open.
            functions.open = nullptr;
            functions.loadError = std::string("libsndfile cannot be used: ") + kLibrary + " lacks a function";
        }
    });
    return functions;
}

} // namespace

SNDFILE* Open(int descriptor, int mode, SF_INFO* info, int closeDescriptor)
{
    const SFunctions& f = Functions();
    // When the library is unusable the descriptor is still closed if asked, so the caller sees the
    // same ownership as after a failed sf_open_fd.
    if (!f.open) {
        if (closeDescriptor)
            ::close(descriptor);
        return nullptr;
    }
    return f.open(descriptor, mode, info, closeDescriptor);
}

std::string OpenError()
{
    const SFunctions& f = Functions();
    if (!f.open)
        return f.loadError;
    // A null handle asks libsndfile for the error of the last failed open rather than that of a
    // file.
    const char* text = f.error(nullptr);
    return text ? text : "";
}

int Close(SNDFILE* file)
{
    // A null handle returns 0 without touching the library, which need not even be loaded then.
    return file ? Functions().close(file) : 0;
}

int Command(SNDFILE* file, int command, void* data, int size)
{
    return Functions().command(file, command, data, size);
}

sf_count_t ReadFramesShort(SNDFILE* file, short* frames, sf_count_t count)
{
    return Functions().readShort(file, frames, count);
}

sf_count_t ReadFramesDouble(SNDFILE* file, double* frames, sf_count_t count)
{
    return Functions().readDouble(file, frames, count);
}

sf_count_t WriteInt(SNDFILE* file, const int* samples, sf_count_t count)
{
    return Functions().writeInt(file, samples, count);
}

std::string Error(SNDFILE* file)
{
    const char* text = Functions().error(file);
    return text ? text : "";
}

} // namespace SndFile
} // namespace VektoraCli
