// Opening an LSF, the chunk functions and the lifetime of the opened object.

#include "lsf/lsf.h"
#include "lsf/tests/file_fixture.h"
#include "lsf/tests/load_error.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/files.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace quellrec::lsf::test;
using quellrec::testsupport::TempDir;

namespace {

using namespace quellrec::lsf;

// A file that cannot be opened fails with the bare "open_file failed"; its explanation gives
// the path and why: the operating system's error, or the fault in the file's layout.
TEST(LsfOpen, AFileThatCannotBeOpenedFailsExplainedByItsPathAndCause) {
    TempDir dir;
    // Twelve bytes: the list id, a size and the type. The size bytes ff ff ff 7f are little-endian
    // 0x7fffffff, the 2147483647 in the expected message.
    quellrec::testsupport::writeFile(dir.file("bad.lsf"),
                                     std::string("RIFF\xff\xff\xff\x7fLSF ", 12));
    // Ends after the id, before the size and type that complete a list header.
    quellrec::testsupport::writeFile(dir.file("short.lsf"), "RIFF");
    struct Case {
        const char* label;
        std::filesystem::path path;
        // What the explanation holds after the path and ": ".
        std::string cause;
    };
    const Case cases[] = {
        {"missing", dir.file("missing.lsf"), "No such file or directory"},
        {"a directory", dir.path(), "it cannot be read: Is a directory"},
        {"a root size past the end", dir.file("bad.lsf"),
         "not an LSF file: the root list's size (2147483647) runs past the end of the file (12 "
         "bytes)"},
        {"shorter than a list header", dir.file("short.lsf"),
         "not an LSF file: the file is shorter than a list header (4 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LoadFailureText failure = loadFailure(c.path, 1);
        EXPECT_EQ(failure.text, "open_file failed");
        EXPECT_EQ(failure.explanation, c.path.string() + ": " + c.cause);
    }
}

TEST(LsfOpen, UnknownAssetFails) {
    // In this mode the first argument is an asset's name and not a path, and the explanation
    // quotes it as such.
    const LoadFailureText failure = loadFailure("no such asset", LSF::openModeAsset);
    EXPECT_EQ(failure.text, "open_asset failed");
    EXPECT_EQ(failure.explanation, "asset \"no such asset\"");
}

TEST(LsfOpen, FileWithoutSectionsOpensWithNone) {
    TempDir dir;
    const auto path = dir.file("plain.lsf");
    // An unknown data chunk and an unknown empty list are passed over; they neither fail the load
    // nor count as sections.
    writeTree(path, listChunk("LSF ", {dataChunk("ABCD", {1}), listChunk("XXXX", {})}));
    LSF lsf(path.string(), 1);
    EXPECT_EQ(lsf.scopeSection(), nullptr);
    EXPECT_EQ(lsf.generatorSection(), nullptr);
    EXPECT_EQ(lsf.path(), path.string());
}

// The raw content, so that a comparison also catches changes that a parsed tree might not show.
Bytes fileBytes(const std::filesystem::path& path) {
    const std::string bytes = quellrec::testsupport::readFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

// Records above 64 KiB, which the core library does not read into memory at
// opening; loading writes current records in memory, and so does destruction.
TEST(LsfUnflushed, AFailedLoadOrAnUnflushedCloseLeavesTheFileByteForByte) {
    TempDir dir;
    const auto path = dir.file("large.lsf");
    // The fields a measurement reads, then filler words.
    const auto bigRecord = [](std::int64_t value) {
        // The fields stay at the front and the record is stretched to 72 KiB, above the 64 KiB
        // limit. The filler repeats the value, so 1 to 4 tell the four records of a list apart.
        Bytes bytes = recordBytes({{2, value}, {3, 0}, {12, toFixed(1e6, 24)}, {17, 12}});
        bytes.resize(72 * 1024, static_cast<std::uint8_t>(value));
        return bytes;
    };
    // First a load that fails partway, then one that succeeds and is closed without a flush.
    for (const bool loads : {false, true}) {
        ScopeLayout scope;
        scope.channels = {ChannelLayout{}};
        Chunk root = fileRoot(FileLayout{scope, GeneratorLayout{}, {}});
        Chunk& inst = root.list("INST");
        // The instrument list and its channel list carry the same four record ids, so one loop
        // enlarges both.
        for (Chunk* list : {&inst, &inst.list("SRC ")}) {
            list->child("SACU").data = bigRecord(1);
            list->child("SANE").data = bigRecord(2);
            list->child("TRCU").data = bigRecord(3);
            list->child("TRNE").data = bigRecord(4);
        }
        if (!loads) {
            inst.erase("TRCU"); // after the channel, whose current records took the next ones
        }
        writeTree(path, root);
        const Bytes before = fileBytes(path);
        if (loads) {
            LSF lsf(path.string(), 1);
            // More writes after loading, among them 100 KiB of samples. The LSF is destroyed at
            // the end of this block with no flush, so none of them may reach the file.
            lsf.scopeSection()->writeBackCurrent();
            lsf.scopeSection()->channels().at(0).storeSamples(Bytes(100 * 1024, 9), 16, -1.0, 1.0,
                                                              0, 128, 255);
        } else {
            EXPECT_EQ(loadError(path), "instrument trigger current not found");
        }
        // Read after the LSF is gone, so that writes made by its destruction are covered too.
        EXPECT_EQ(fileBytes(path), before) << (loads ? "closed without flush" : "failed load");
    }
}

// Counts this process's open descriptors through /proc, so it needs Linux. The one that the
// directory iterator itself uses is included each time, so only the difference between two counts
// has a meaning.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Opens a file with both sections and a plain ABCD chunk holding 1 and 2. Tests about closing
// reset lsf themselves.
class OpenedFile : public FileFixture {
protected:
    void SetUp() override {
        write(FileLayout{ScopeLayout{}, GeneratorLayout{}, {dataChunk("ABCD", {1, 2})}});
        lsf = open();
    }

    std::unique_ptr<LSF> lsf;
};

TEST_F(OpenedFile, FindsChildrenAndListsInOrder) {
    const auto& root = *lsf->root();
    auto scope = findList(root, riffId("INST"));
    auto generator = findList(root, riffId("AWG "));
    ASSERT_TRUE(scope);
    ASSERT_TRUE(generator);
    // Equal handles show that the search reaches the very list the section works on.
    EXPECT_EQ(scope->handle, lsf->scopeSection()->list()->handle);
    EXPECT_EQ(generator->handle, lsf->generatorSection()->list()->handle);
    EXPECT_EQ(scope->object, lsf->root()->object);
    // The search goes on behind the given list: no second INST follows, but the AWG list does.
    EXPECT_FALSE(findNextList(*scope, riffId("INST")));
    EXPECT_EQ(findNextList(*scope, riffId("AWG "))->handle, generator->handle);
    // ABCD exists but is a data chunk, so findList() must not return it, while findChild() does.
    EXPECT_FALSE(findList(root, riffId("ABCD")));
    auto plain = findChild(root, riffId("ABCD"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(chunkId(*plain), riffId("ABCD"));
    EXPECT_EQ(readAllData(*plain), (Bytes{1, 2}));
    EXPECT_FALSE(findChild(root, riffId("NONE")));
}

TEST_F(OpenedFile, WriteDataReplacesOrAdds) {
    const auto& root = *lsf->root();
    const double first = 1.5;
    const double second = -3.0;
    writeData(root, riffId("SAFR"), &first, sizeof first);
    // Must replace the 1.5 just added, not add a second SAFR chunk.
    writeData(root, riffId("SAFR"), &second, sizeof second);
    const std::uint8_t one = 9;
    // Shrinks ABCD from two bytes to one; the old second byte must not remain.
    writeData(root, riffId("ABCD"), &one, 1);
    lsf->flush();
    const Chunk written = readTree(path());
    EXPECT_EQ(written.count("SAFR"), 1u);
    EXPECT_EQ(written.find("SAFR")->data, bytesOf(second));
    EXPECT_EQ(written.find("ABCD")->data, (Bytes{9}));
}

TEST_F(OpenedFile, ObjectClosesOnlyWhenTheLastChunkIsGone) {
    // Closes the fixture's file first, so that closed is the count without it.
    lsf.reset();
    // The library keeps the opened file's descriptor until the object is closed.
    const std::size_t closed = openDescriptors();
    lsf = std::make_unique<LSF>(path().string(), 1);
    ASSERT_GT(openDescriptors(), closed) << "an open object holds no descriptor to watch";

    auto root = lsf->root();
    auto chunk = findChild(*root, riffId("ABCD"));
    // Watches the object without keeping it open, which a shared_ptr here would do.
    std::weak_ptr<Lumvex::Core::RIFFObject> object = root->object;
    // The raw handle owns nothing. It may be used only while root or chunk holds the object, so
    // the flush comes before chunk.reset().
    const auto handle = object.lock()->handle();
    lsf.reset();
    ASSERT_FALSE(object.expired());
    // The chunks are still usable: their object is open.
    const std::uint8_t value = 5;
    writeData(*root, riffId("ABCD"), &value, 1);
    // chunk was looked up before the write and still sees the result: its size went from 2 bytes
    // to 1.
    EXPECT_EQ(dataSize(*chunk), 1u);
    // From here chunk is the last owner and must keep the object open alone.
    root.reset();
    EXPECT_FALSE(object.expired());
    EXPECT_EQ(readAllData(*chunk), (Bytes{5}));
    EXPECT_EQ(lumvex_core_riff_flush(handle), 0);
    EXPECT_EQ(readTree(path()).find("ABCD")->data, (Bytes{5}));
    EXPECT_GT(openDescriptors(), closed);
    chunk.reset();
    EXPECT_TRUE(object.expired());
    EXPECT_EQ(openDescriptors(), closed);
}

TEST_F(OpenedFile, NoFlushAtDestruction) {
    // The new chunk exists only in the open object and is lost on reset; a caller who wants to
    // keep it must call flush() first.
    const std::uint8_t value = 5;
    writeData(*lsf->root(), riffId("NEWC"), &value, 1);
    lsf.reset();
    EXPECT_EQ(readTree(path()).count("NEWC"), 0u);
}

TEST_F(OpenedFile, FailedLoadClosesTheObjectAndLeavesTheFile) {
    // Closes the fixture's file before it is rewritten and before descriptors are counted.
    lsf.reset();
    Chunk root = readTree(path());
    root.list("INST").erase("TRNE");
    root.list("INST").children.push_back(dataChunk("TIME", textBytes("t")));
    writeTree(path(), root);
    const std::size_t closed = openDescriptors();
    EXPECT_EQ(loadError(path(), 1), "instrument trigger next not found");
    // A constructor that throws must leave no descriptor behind, so the count is the same as
    // before the attempt.
    EXPECT_EQ(openDescriptors(), closed);
    EXPECT_EQ(readTree(path()), root);
}

} // namespace
