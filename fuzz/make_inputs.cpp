// Writes the fuzzer's inputs: the seed corpus of small valid LSF files, and
// hand-made malformed files kept as regression cases beside the crashes the
// fuzzer finds. fuzz/run.sh runs it when fuzz/corpus/ is empty.

#include "fuzz/seed_files.h"
#include "lsf/tests/support/lsf_builder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace quellrec::lsf::test;
using quellrec::fuzz::seedGenerator;
using quellrec::fuzz::seedScope;

namespace {

void writeSeeds(const std::filesystem::path& dir) {
    writeLsf(dir / "scope.lsf", FileLayout{seedScope(), {}, {}});
    writeLsf(dir / "generator.lsf", FileLayout{{}, seedGenerator(), {}});
    writeLsf(dir / "both.lsf", FileLayout{seedScope(), seedGenerator(), {}});
    writeLsf(dir / "empty.lsf", FileLayout{});

    // Chunks above 64 KiB, which the core library leaves in the file until
    // they are written: a channel's sampler records and the generator's data.
    Chunk large = fileRoot(FileLayout{seedScope(), seedGenerator(), {}});
    Chunk& channel = large.list("INST").list("SRC ");
    for (const char* id : {"SACU", "SANE"}) {
        channel.child(id).data.resize(70 * 1024, 0x5a);
    }
    large.list("AWG ").child("DATA").data.resize(66 * 1024, 0x33);
    writeTree(dir / "large.lsf", large);
}

// Files whose faults a careless loader would read past a buffer for.
void writeMalformed(const std::filesystem::path& dir) {
    Chunk root = fileRoot(FileLayout{seedScope(), seedGenerator(), {}});
    auto variant = [&](const char* name, auto change) {
        Chunk copy = root;
        change(copy);
        writeTree(dir / name, copy);
    };
    variant("record-shorter-than-its-mask.lsf", [](Chunk& r) {
        r.list("INST").child("SANE").data = wordsToBytes({0, 0, 0b11100, 0, 1});
    });
    variant("record-of-two-words.lsf",
            [](Chunk& r) { r.list("INST").list("SRC ").child("TRNE").data.resize(16); });
    variant("record-of-no-bytes.lsf", [](Chunk& r) { r.list("AWG ").child("FGCU").data.clear(); });
    variant("format-longer-than-its-struct.lsf",
            [](Chunk& r) { r.list("AWG ").child("FMT ").data.assign(1000, 0xff); });
    variant("channel-number-of-two-bytes.lsf", [](Chunk& r) {
        r.list("INST").list("SRC ").child("NUM ").data = {1, 0};
    });
    variant("trigger-output-settings-of-four-bytes.lsf",
            [](Chunk& r) { r.list("AWG ").list("TOUT").child("TOSE").data.resize(4); });
    variant("sweep-number-out-of-range.lsf", [](Chunk& r) {
        r.list("AWG ").child("INIS").data =
            textBytes("[TGeneratorExtensionSweep]\nSweepFrequency1=99999999999\n");
    });

    // A valid file cut short: its sizes run past the end.
    writeTree(dir / "cut.tmp", root);
    std::filesystem::resize_file(dir / "cut.tmp", std::filesystem::file_size(dir / "cut.tmp") / 2);
    std::filesystem::rename(dir / "cut.tmp", dir / "file-cut-short.lsf");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_inputs CORPUS_DIR MALFORMED_DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    std::filesystem::create_directories(argv[2]);
    writeSeeds(argv[1]);
    writeMalformed(argv[2]);
    return 0;
}
