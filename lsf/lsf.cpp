#include "lsf/lsf.h"

#include <stdexcept>
#include <utility>

namespace quellrec::lsf {

namespace {

std::shared_ptr<Lumvex::Core::RIFFObject> openObject(const std::string& path, int openMode) {
    lumvex_core_riff_object handle = 0;
    if (openMode == LSF::openModeAsset) {
        if (lumvex_core_riff_open_asset(path.c_str(), &handle) != 0) {
            throw std::runtime_error("open_asset failed");
        }
    } else if (lumvex_core_riff_open_file(path.c_str(), openMode, &handle) != 0) {
        throw std::runtime_error("open_file failed");
    }
    // Owned before anything else can fail, so that a failed allocation still closes it.
    Lumvex::Core::RIFFObjectHandle owned(handle);
    return std::make_unique<Lumvex::Core::RIFFObject>(std::move(owned));
}

} // namespace

LSF::LSF(const std::string& path, int openMode) : object_(openObject(path, openMode)), path_(path) {
    const auto rootHandle = lumvex_core_riff_object_get_root_chunk(object_->handle());
    if (rootHandle == 0) {
        throw std::runtime_error("no root chunk");
    }
    root_ = std::make_shared<Lumvex::Core::RIFFChunk>(object_->shared_from_this(), rootHandle);
    if (auto list = findList(*root_, riffId("INST"))) {
        scope_ = std::make_unique<ScopeSection>(list);
    }
    if (auto list = findList(*root_, riffId("AWG "))) {
        generator_ = std::make_unique<GeneratorSection>(list);
    }
}

void LSF::flush() {
    if (object_->handle() != 0) {
        // A file that did not reach the disk must never be stored as a measurement.
        if (lumvex_core_riff_flush(object_->handle()) != 0) {
            throw std::runtime_error("lumvex_core_riff_flush failed");
        }
    }
}

} // namespace quellrec::lsf
