#include "lsf/lsf.h"

#include "lsf/checked_call.h"
#include "lsf/riff_layout.h"
#include "lsf/settings_chunks.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace quellrec::lsf {

namespace {

// Why the core library could not open the file at `path`: the operating system's error when
// the file cannot be read, else the fault in its layout, where the layout reader finds one.
std::string whyNotOpened(const std::string& path) {
    try {
        errno = 0;
        std::ifstream file(path, std::ios::binary);
        if (!file.is_open()) {
            return errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        parseRiffLayout(bytes);
        return "the core library refused it";
    } catch (const RiffLayoutError& error) {
        return std::string("not an LSF file: ") + error.what();
    } catch (const std::ios_base::failure& error) {
        return "it cannot be read: " + error.code().message();
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::shared_ptr<Lumvex::Core::RIFFObject> openObject(const std::string& path, int openMode) {
    lumvex_core_riff_object handle = 0;
    if (openMode == LSF::openModeAsset) {
        Lumvex::Core::explainedCall<lumvex_core_riff_open_asset>(
            "open_asset failed", [&] { return "asset \"" + path + "\""; }, path.c_str(), &handle);
    } else {
        Lumvex::Core::explainedCall<lumvex_core_riff_open_file>(
            "open_file failed", [&] { return path + ": " + whyNotOpened(path); }, path.c_str(),
            openMode, &handle);
    }
    // Owned before anything else can fail, so that a failed allocation still closes it.
    Lumvex::Core::RIFFObjectHandle owned(handle);
    return std::make_unique<Lumvex::Core::RIFFObject>(std::move(owned));
}

} // namespace

LSF::LSF(const std::string& path, int openMode) : object_(openObject(path, openMode)), path_(path) {
    const auto rootHandle = Lumvex::Core::explainedCall<lumvex_core_riff_object_get_root_chunk>(
        "", [&] { return path + ": the file has no root chunk"; }, object_->handle());
    root_ = std::make_shared<Lumvex::Core::RIFFChunk>(object_->shared_from_this(), rootHandle);
    if (auto list = findList(*root_, ListGroup::oscilloscope)) {
        scope_ = std::make_unique<ScopeSection>(list);
    }
    if (auto list = findList(*root_, ListGroup::generator)) {
        generator_ = std::make_unique<GeneratorSection>(list);
    }
}

void LSF::flush() {
    if (object_->handle() != 0) {
        // A file that did not reach the disk must never be stored as a measurement.
        Lumvex::Core::checkedCall<lumvex_core_riff_flush>(object_->handle());
    }
}

} // namespace quellrec::lsf
