/*
 * Finds the export module relative to the running program, loads it, calls its entry point and
 * unloads it on return. Failures on the way become ToolError, with the loader's reason or the text
 * the module left.
 */
#include "tools/lsf/hdf5/hdf5_module.h"

#include "handle/owned_handle.h"
#include "tools/lsf/tool_error.h"

#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>

namespace quellrec::tools::lsf {

namespace {

namespace fs = std::filesystem;

struct ModuleTraits {
    using Handle = void*;
    static constexpr Handle empty = nullptr;
    static void close(Handle handle) noexcept { ::dlclose(handle); }
};
using Module = handle::OwnedHandle<ModuleTraits>;

// dlerror() clears the error it returns, so this is called once, right after the call that failed.
std::string loaderError() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "unknown reason";
}

fs::path modulePath() {
    std::error_code error;
    // The link names the executable itself, whatever the working directory or the way the program
    // was started.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolError(fmt::format("export --hdf5 cannot find its module: /proc/self/exe: {}",
                                    error.message()));
    }
    // A program in /a/bin with the module path ../lib/m.so gives /a/lib/m.so.
    return (program.parent_path() / QUELLREC_LSF_HDF5_MODULE).lexically_normal();
}

} // namespace

void exportHdf5ThroughModule(const std::vector<std::string>& files, const std::string& output,
                             std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const fs::path path = modulePath();
    // Local, so that none of HDF5's symbols can stand in for another library's.
    const Module module(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        throw ToolError(fmt::format("export --hdf5 cannot load its module {}: {}", path.string(),
                                    loaderError()));
    }
    const auto run = reinterpret_cast<QuellrecLsfExportHdf5Function>(
        ::dlsym(module.get(), "quellrec_lsf_export_hdf5"));
    if (run == nullptr) {
        throw ToolError(
            fmt::format("export --hdf5: {} is not its module: {}", path.string(), loaderError()));
    }
    // Belongs to this side, so the text is still there for the ToolError while `module` is being
    // unloaded.
    std::string failure;
    if (!run(QuellrecLsfHdf5Export{files, output, out, err, errIsTerminal, failure})) {
        throw ToolError(failure);
    }
}

} // namespace quellrec::tools::lsf
