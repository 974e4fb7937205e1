// The logger on a file system in user space that keeps modes (bindfs): FUSE alone does not mean
// "no permissions", so the stored files get their group write there as on the host's own disk,
// and the working copy there keeps the settings file's mode. (fusefat, which implements no mode
// changes, is fat_destination_test's.)

#include "app/file_system_kind.h"
#include "app/output_store.h"
#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/removable/support/bind_mount.h"
#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using quellrec::removable::BindMount;
using quellrec::systest::ScopedUmask;

namespace {

class FuseWithModes : public testing::Test {
protected:
    void SetUp() override {
        mount = std::make_unique<BindMount>(workspace.file("backing"), bound);
        if (!mount->problem().empty()) {
            GTEST_SKIP() << "no bindfs mount here: " << mount->problem();
        }
    }

    quellrec::systest::Workspace workspace;
    fs::path bound = workspace.file("bound");
    std::unique_ptr<BindMount> mount; // unmounted before the workspace goes
};

TEST_F(FuseWithModes, StoredFilesAreGroupWritable) {
    // Neither the settings file nor anything made from it would be group-writable on its own.
    const ScopedUmask mask(022);
    fs::create_directory(bound / "data");
    workspace.writeScenarioAndSettings(quellrec::systest::interruptedAtStart(3));
    const fs::perms settingsMode = fs::status(workspace.file("standalone.lsf")).permissions();
    ASSERT_EQ(settingsMode & fs::perms::group_write, fs::perms::none);
    quellrec::systest::RunOptions options = quellrec::systest::withArguments(
        {"--destination", (bound / "data").string(), "--tmpfile", (bound / "tmp.lsf").string()});
    options.environment["LUMVEX_HW_TRACE"] = "";
    quellrec::systest::expectExit(quellrec::systest::runLogger(workspace, options), 0);

    EXPECT_EQ(fs::status(bound / "tmp.lsf").permissions(), settingsMode);
    const auto names = workspace.stored("bound/data");
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
        EXPECT_EQ(fs::status(bound / "data" / name).permissions(),
                  settingsMode | fs::perms::group_write)
            << name;
        EXPECT_EQ(quellrec::reliability::measurementFault(bound / "data" / name, {1, 2}, 10000), "")
            << name;
    }
}

TEST_F(FuseWithModes, TheStoreKnowsOnceTheFirstModeChangeWorked) {
    const fs::path working = workspace.file("tmp.lsf");
    quellrec::lsf::test::writeLsf(working, {});
    auto settings = std::make_shared<quellrec::lsf::LSF>(working.string(), 1);
    quellrec::app::OutputStore store(bound);
    EXPECT_EQ(store.permissionSupport(), quellrec::app::PermissionSupport::untried);
    store.store(settings, "2026-12-31T12-00-00-000000001+0100_10001.lsf");
    EXPECT_EQ(store.permissionSupport(), quellrec::app::PermissionSupport::held);
}

} // namespace
