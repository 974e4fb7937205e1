#pragma once

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace quellrec::lsf::test {

// A settings file of the test's own in a temporary directory: written from a layout or a chunk
// tree, opened as the logger opens its working copy, and read back as it is stored.
class FileFixture : public ::testing::Test {
protected:
    void write(const FileLayout& layout) const { writeLsf(path(), layout); }
    void write(const Chunk& root) const { writeTree(path(), root); }
    std::unique_ptr<LSF> open() const { return std::make_unique<LSF>(path().string(), 1); }
    // The file's tree after a flush of `lsf`, this file opened.
    Chunk flushed(LSF& lsf) const {
        lsf.flush();
        return readTree(path());
    }
    std::filesystem::path path() const { return dir_.file("settings.lsf"); }

private:
    testsupport::TempDir dir_;
};

} // namespace quellrec::lsf::test
