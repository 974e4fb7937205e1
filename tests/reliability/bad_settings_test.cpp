// Damaged and odd settings files through the whole program: the fuzz corpus, the inputs kept
// from fuzzing, and a table of files damaged on purpose. None may crash the logger or bring
// a sanitizer report; a file it cannot use ends the run with an Error record whose text, or
// its explanation in the journal, names the fault; the settings file itself is never changed.

#include "lsf/tests/support/lsf_builder.h"
#include "tests/reliability/support/parallel_runs.h"
#include "tests/system/system_expectations.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <random>

using namespace quellrec::reliability;
namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const fs::path& path) {
    const std::string bytes = quellrec::testsupport::readFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    quellrec::testsupport::writeFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void putWord(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t wordAt(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    }
    return value;
}

enum class Must { beRefused, endCleanly };

struct BadFile {
    std::string label;
    fs::path path; // the settings file as the run gets it (missing: no settings file)
    Must must;
    // The message of the Error record where the fault is known; empty: any clear message.
    std::string message;
};

// The last line of a text, without its line feed.
std::string lastLine(const std::string& text) {
    const std::string_view lines =
        std::string_view(text).substr(0, text.ends_with('\n') ? text.size() - 1 : text.size());
    return std::string(
        lines.substr(lines.rfind('\n') == std::string_view::npos ? 0 : lines.rfind('\n') + 1));
}

// How the run ended, or empty when it ended as it must.
std::string badEnd(const quellrec::systest::Workspace& workspace,
                   const quellrec::systest::RunResult& result, const BadFile& file) {
    const Must must = file.must;
    if (std::string crash = crashOf(result); !crash.empty()) {
        return crash;
    }
    const quellrec::systest::Record record = quellrec::systest::record(workspace.status());
    if (result.exitStatus == 1) {
        // The message, and for a file-system error its error number after it.
        const std::string text = "Exception" + record.value;
        const bool named = record.text == text || record.text.rfind(text + ": ", 0) == 0;
        // A text that names nothing (an empty one, "map::at") is explained in the journal.
        const std::string last = lastLine(result.err);
        const bool explained = last.rfind("<3>ERROR 1050071 " + record.text + " VALUES ", 0) == 0 &&
                               last.find(" EXPLANATION ") != std::string::npos;
        if (record.level != "ERROR" || record.id != "1050071" || !named ||
            (record.value.empty() && !explained)) {
            return "unclear record " + workspace.status().dump() + ", journal: " + last;
        }
        if (!file.message.empty() &&
            (record.value != file.message || record.text != "Exception" + file.message)) {
            return "record " + workspace.status().dump() + ", expected \"Exception" + file.message +
                   "\"";
        }
        if (result.elapsed < std::chrono::milliseconds(5000)) {
            return "no pause after the failure";
        }
    } else if (result.exitStatus != 0 || must == Must::beRefused) {
        return "exit status " + std::to_string(result.exitStatus) + ", record " +
               workspace.status().dump();
    } else if (record.level == "ERROR") {
        return "exit 0 after " + workspace.status().dump();
    }
    const auto fini = workspace.calls("lumvex_hw_fini");
    if (fini.size() != 1 || fini[0].value("open_handles", -1) != 0) {
        return "library not finished cleanly";
    }
    return "";
}

class BadSettings : public testing::Test {
protected:
    void SetUp() override {
        home.writeSettings(quellrec::systest::demoSettings(), "demo.lsf");
        demo = readBytes(home.file("demo.lsf"));
        ASSERT_GT(demo.size(), 100u);
    }

    fs::path add(const std::string& name, const Bytes& bytes) {
        const fs::path path = home.file(name);
        writeBytes(path, bytes);
        return path;
    }

    // The files the table damages on purpose, each from the demo settings, with the message
    // each fault is refused with where that is known: the core library refuses to open every
    // file that is not a whole RIFF tree (or is missing), and loading names the parts missing.
    std::vector<BadFile> damaged() {
        std::vector<BadFile> files;
        const std::string notOpened = "open_file failed";
        auto refused = [&](const std::string& label, const Bytes& bytes,
                           const std::string& message) {
            files.push_back({label, add(label + ".lsf", bytes), Must::beRefused, message});
        };
        auto refusedTree = [&](const std::string& label, const lsftest::Chunk& root,
                               const std::string& message) {
            lsftest::writeTree(home.file(label + ".lsf"), root);
            files.push_back({label, home.file(label + ".lsf"), Must::beRefused, message});
        };
        refused("empty file", {}, notOpened);
        refused("shorter than a list header", Bytes(demo.begin(), demo.begin() + 11), notOpened);
        refused("list header only", Bytes(demo.begin(), demo.begin() + 12), notOpened);
        refused("cut in half", Bytes(demo.begin(), demo.begin() + demo.size() / 2), notOpened);
        refused("cut by one byte", Bytes(demo.begin(), demo.end() - 1), notOpened);
        Bytes notRiff = demo;
        putWord(notRiff, 0, lsftest::idOf("LIST"));
        refused("root not a RIFF list", notRiff, notOpened);
        Bytes rootTooLong = demo;
        putWord(rootTooLong, 4, wordAt(demo, 4) + 2);
        refused("root size past the end", rootTooLong, notOpened);
        Bytes childTooLong = demo;
        putWord(childTooLong, 16, 0x7ffffff0);
        refused("first chunk's size past its parent", childTooLong, notOpened);
        lsftest::Chunk deep = lsftest::dataChunk("DATA", {1, 2, 3});
        for (int depth = 0; depth < 70; ++depth) {
            deep = lsftest::listChunk(depth == 69 ? "LSF " : "INST", {deep});
        }
        refusedTree("nested 70 lists deep", deep, notOpened);
        // No temporary file is made from a missing settings file, so the open meets nothing.
        files.push_back({"no settings file", home.file("missing.lsf"), Must::beRefused, notOpened});
        // Copying it fails: a file-system error, with the standard library's message.
        fs::create_directory(home.file("a directory.lsf"));
        files.push_back({"a directory", home.file("a directory.lsf"), Must::beRefused, ""});

        const lsftest::Chunk tree = lsftest::readTree(home.file("demo.lsf"));
        lsftest::Chunk noTriggerCurrent = tree;
        noTriggerCurrent.list("INST").erase("TRCU");
        refusedTree("no oscilloscope trigger current", noTriggerCurrent,
                    "instrument trigger current not found");
        lsftest::Chunk noTriggerNext = tree;
        noTriggerNext.list("INST").erase("TRNE");
        refusedTree("no oscilloscope trigger next", noTriggerNext,
                    "instrument trigger next not found");
        lsftest::Chunk longChannelNumber = tree;
        longChannelNumber.list("INST").list("SRC ").child("NUM ").data =
            lsftest::bytesOf(std::uint64_t{1});
        refusedTree("channel number of 8 bytes", longChannelNumber, "getChunkData failed");

        // Bytes overwritten at random places after the root's header: some of these still
        // load, and then the logger measures with what they hold.
        std::mt19937 random(4711);
        std::uniform_int_distribution<std::size_t> place(12, demo.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int i = 0; i < 24; ++i) {
            Bytes bytes = demo;
            for (int n = 0; n <= i % 8; ++n) {
                bytes[place(random)] = static_cast<std::uint8_t>(value(random));
            }
            const std::string label = "random damage " + std::to_string(i);
            files.push_back({label, add(label + ".lsf", bytes), Must::endCleanly, ""});
        }
        return files;
    }

    quellrec::systest::Workspace home;
    Bytes demo;
};

TEST_F(BadSettings, EveryFileEndsCleanlyAndStaysUnchanged) {
    std::vector<BadFile> files = damaged();
    // Copies, so a logger that wrote to its settings file would damage only the test's own.
    for (const char* folder : {"corpus", "regressions"}) {
        fs::create_directory(home.file(folder));
        for (const auto& entry : fs::directory_iterator(fs::path(QUELLREC_FUZZ_DIR) / folder)) {
            const fs::path copy = home.file(folder) / entry.path().filename();
            fs::copy_file(entry.path(), copy);
            files.push_back({std::string(folder) + "/" + entry.path().filename().string(), copy,
                             Must::endCleanly, ""});
        }
    }

    // Every run gets its file as the settings file named on its command line, so the bytes
    // it must not change are the test's own copy.
    std::vector<RunCase> cases;
    for (const BadFile& file : files) {
        RunCase run{file.label,
                    quellrec::systest::interruptedAtStart(2),
                    {},
                    {"--source", file.path.string()},
                    {}};
        run.journal = true;
        cases.push_back(run);
    }
    std::map<fs::path, Bytes> before;
    for (const BadFile& file : files) {
        if (fs::is_regular_file(file.path)) {
            before[file.path] = readBytes(file.path);
        }
    }

    int refused = 0, accepted = 0;
    std::vector<std::string> faults;
    runAll(cases, [&](const RunCase& run, const quellrec::systest::Workspace& workspace,
                      const quellrec::systest::RunResult& result) {
        const BadFile& file = files[&run - cases.data()];
        std::string fault = badEnd(workspace, result, file);
        if (fault.empty() && before.count(file.path) && readBytes(file.path) != before[file.path]) {
            fault = "the settings file was changed";
        }
        if (fault.empty() &&
            fs::exists(file.path) != (before.count(file.path) || fs::is_directory(file.path))) {
            fault = "the settings file appeared or went";
        }
        (result.exitStatus == 1 ? refused : accepted) += fault.empty() ? 1 : 0;
        std::cout << "  " << file.label << ": " << (fault.empty() ? "" : "FAULT " + fault + " / ")
                  << quellrec::systest::record(workspace.status()).text << "\n";
        if (!fault.empty()) {
            faults.push_back(file.label + ": " + fault);
        }
    });
    std::cout << files.size() << " settings files: " << refused << " refused with an Error record, "
              << accepted << " accepted and measured or ended normally, " << faults.size()
              << " faults" << std::endl;
    EXPECT_EQ(faults, std::vector<std::string>{});
}

} // namespace
