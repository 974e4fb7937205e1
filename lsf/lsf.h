#pragma once

#include "lsf/generator_section.h"
#include "lsf/riff.h"
#include "lsf/scope_section.h"

#include <memory>
#include <string>

namespace quellrec::lsf {

// One opened LSF file: its RIFF object, root chunk and the oscilloscope and
// generator sections loaded from it.
class LSF {
public:
    static constexpr int openModeAsset = 3;

    // Opens `path` (an asset name with open mode 3) and loads its sections.
    LSF(const std::string& path, int openMode);
    LSF(const LSF&) = delete;
    LSF& operator=(const LSF&) = delete;

    // Null when the file has no such section.
    ScopeSection* scopeSection() const { return scope_.get(); }
    GeneratorSection* generatorSection() const { return generator_.get(); }
    // Writes the current tree to the opened path; throws std::runtime_error naming
    // lumvex_core_riff_flush when the library reports a failure.
    void flush();
    const std::string& path() const { return path_; }
    const std::shared_ptr<Lumvex::Core::RIFFChunk>& root() const { return root_; }

private:
    // Destroyed in reverse: path, generator, oscilloscope (both writing their
    // records back), root, object (closed once no chunk holds it).
    std::shared_ptr<Lumvex::Core::RIFFObject> object_;
    std::shared_ptr<Lumvex::Core::RIFFChunk> root_;
    std::unique_ptr<ScopeSection> scope_;
    std::unique_ptr<GeneratorSection> generator_;
    std::string path_;
};

} // namespace quellrec::lsf
