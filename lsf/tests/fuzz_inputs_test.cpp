// The fuzzer's inputs loaded through LSF: the seeds must load, the kept
// crash inputs must load cleanly or fail with an exception that names its cause.

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace quellrec::lsf;

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

std::vector<fs::path> inputs(const char* folder) {
    std::vector<fs::path> paths;
    const fs::path dir = fs::path(QUELLREC_FUZZ_DIR) / folder;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Loads a copy, so that nothing can touch the kept input.
void load(const fs::path& input, const quellrec::testsupport::TempDir& dir) {
    const fs::path copy = dir.file("input.lsf");
    fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
    LSF lsf(copy.string(), 1);
    if (auto* scope = lsf.scopeSection()) {
        scope->writeBackCurrent();
    }
    lsf.flush();
}

TEST(FuzzInputs, SeedsLoad) {
    const auto seeds = inputs("corpus");
    ASSERT_FALSE(seeds.empty());
    quellrec::testsupport::TempDir dir;
    for (const auto& seed : seeds) {
        EXPECT_NO_THROW(load(seed, dir)) << seed;
    }
}

TEST(FuzzInputs, RegressionsFailCleanly) {
    const auto regressions = inputs("regressions");
    ASSERT_FALSE(regressions.empty());
    quellrec::testsupport::TempDir dir;
    for (const auto& input : regressions) {
        SCOPED_TRACE(input.string());
        try {
            load(input, dir);
        } catch (const std::exception& e) {
            // Every failure names its cause.
            EXPECT_STRNE(e.what(), "");
        }
    }
}

} // namespace
