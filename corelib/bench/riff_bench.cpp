// Prints how the RIFF library compares with plain file access on a
// measurement-like file of about 100 MB:
//   open + walk          against  cat FILE > /dev/null
//   new samples + flush  against  writing the same bytes once, and copying
//                        them in memory and then writing them once
//   peak memory of an open file, against its size
// Usage: corelib_riff_bench [DIRECTORY [MEGABYTES]]  (default: the temp directory, 100)

#include <lumvex/core_riff.h>

#include "corelib/riff_file.h"
#include "corelib/riff_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; it hands the benchmark's own environment to the
// spawned process.
extern char** environ;

namespace {

using riff::makeId;

constexpr int channels = 4;
// An odd number gives the median a true middle: with 7 runs it is the fourth fastest.
constexpr int repeats = 7;

// Derives from std::runtime_error, so the handler in main reports it like the exceptions of the
// standard library.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Zero means success, which fits the library's calls as well as ftruncate.
void check(int result, const char* what) {
    if (result != 0) {
        throw Failure(std::string(what) + " failed");
    }
}

// This process's memory from /proc (a stand-in links nothing of the program, its test
// support included): a field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field) {
    // The field name comes without its colon, which the scan format adds. The loop stops at the
    // first line that yields a number; if none does, the result stays -1.
    std::ifstream status("/proc/self/status");
    long kib = -1;
    for (std::string line; std::getline(status, line) && kib < 0;) {
        std::sscanf(line.c_str(), (field + ": %ld").c_str(), &kib);
    }
    return kib;
}

// Starts the peak (VmHWM) afresh from the present size.
void resetPeak() {
    // The temporary stream is destroyed at the end of the statement, which flushes the write, so
    // the reset has been issued before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Takes a copy because it sorts. The list must not be empty; with an even count the upper of the
// two middle values is returned.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the work several times and returns the median in seconds, so one slow run does not shift
// the result. State that the work changes carries over from run to run, and the callers must allow
// for that.
double seconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

// Fills a buffer from a xorshift generator, so the same count and seed give the same bytes on
// every run. The state must not start at zero, as it would then stay zero; the small seeds used
// here keep it away from that. Each byte is the low 8 bits of the state.
std::vector<std::byte> samples(std::size_t count, int seed) {
    std::vector<std::byte> bytes(count);
    std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(seed);
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::byte>(state);
    }
    return bytes;
}

// Settings records and, per channel, the chunks a stored measurement has.
void buildFile(const std::filesystem::path& path, std::size_t channelBytes) {
    riff::Tree tree;
    riff::Chunk& inst = tree.root().addList(makeId("INST"));
    for (const char* id : {"SACU", "SANE", "TRCU", "TRNE"}) {
        inst.addData(makeId(std::string_view(id, 4)), samples(512, 1));
    }
    inst.addText(makeId("TIMS"), "2026-12-31T05:00:00.123456789+01:00");
    // The channels are added in ascending order, and storeSamples relies on it: the first DATA
    // chunk found belongs to the first channel.
    for (int c = 0; c < channels; ++c) {
        riff::Chunk& src = inst.addList(makeId("SRC "));
        src.addValue(makeId("NUM "), static_cast<std::uint32_t>(c + 1));
        for (const char* id : {"SACU", "SANE", "TRCU", "TRNE"}) {
            src.addData(makeId(std::string_view(id, 4)), samples(512, 2));
        }
        src.addText(makeId("TIMS"), "2026-12-31T05:00:00.123456789+01:00");
        for (const char* id : {"SAFR", "RESO", "DASI", "DATY", "PRSA"}) {
            src.addValue(makeId(std::string_view(id, 4)), std::uint64_t{1000});
        }
        src.addData(makeId("FMT "), samples(18, 3));
        src.addData(makeId("BNDS"), samples(40, 4));
        src.addData(makeId("DATA"), samples(channelBytes, c));
    }
    riff::Chunk& awg = tree.root().addList(makeId("AWG "));
    awg.addData(makeId("FGCU"), samples(512, 5));
    awg.addText(makeId("INIS"), "[Generator]\nAmplitude=1\n");
    tree.writeFile(path);
}

std::uint64_t fileSize(const std::filesystem::path& path) {
    return std::filesystem::file_size(path);
}

// Runs cat as a child process with its output sent to /dev/null and waits for it. The time
// measured around this therefore includes starting the process, not just reading the file.
void runCat(const std::filesystem::path& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The argument list needs writable characters, so the path and the command name are held in
    // local arrays that outlive the spawn call.
    std::string file = path.string();
    char cat[] = "cat";
    char* argv[] = {cat, file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0) {
        throw Failure("cannot run cat");
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // A spawn can succeed and the command still fail to start or to read the file, so the exit
    // status is checked as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw Failure("cat failed");
    }
}

// Every chunk handle below `list`, depth first.
void walk(lumvex_core_riff_chunk list, std::vector<lumvex_core_riff_chunk>& out) {
    // A handle of 0 ends the list of siblings. A list is stored before its own children, so the
    // output keeps the order of the file.
    for (auto c = lumvex_core_riff_chunk_get_child(list, 0); c != 0;
         c = lumvex_core_riff_chunk_get_next(c)) {
        out.push_back(c);
        if (lumvex_core_riff_chunk_get_id(c) == riff::listId) {
            walk(c, out);
        }
    }
}

// Collects the sample chunks in walk order, one for each channel of a file made by buildFile.
std::vector<lumvex_core_riff_chunk> dataChunks(lumvex_core_riff_object object) {
    std::vector<lumvex_core_riff_chunk> all;
    walk(lumvex_core_riff_object_get_root_chunk(object), all);
    std::vector<lumvex_core_riff_chunk> data;
    for (auto c : all) {
        if (lumvex_core_riff_chunk_get_id(c) == makeId("DATA")) {
            data.push_back(c);
        }
    }
    return data;
}

void openAndWalk(const std::filesystem::path& path, bool readData) {
    lumvex_core_riff_object object = 0;
    check(lumvex_core_riff_open_file(path.c_str(), 1, &object), "open");
    std::vector<lumvex_core_riff_chunk> all;
    walk(lumvex_core_riff_object_get_root_chunk(object), all);
    if (readData) {
        // Data is read in pieces of 1 MiB through one reused buffer. A chunk of 25,000,000 bytes
        // takes 24 reads: 23 full ones and a last one of 882,752 bytes.
        std::vector<char> piece(1 << 20);
        for (auto c : all) {
            // A list's content is its child chunks, which are in `all` themselves; reading the
            // list too would fetch the same bytes twice.
            if (lumvex_core_riff_chunk_get_id(c) == riff::listId) {
                continue;
            }
            std::uint32_t size = lumvex_core_riff_chunk_get_data_size(c);
            for (std::uint32_t at = 0; at < size; at += static_cast<std::uint32_t>(piece.size())) {
                auto n =
                    std::min<std::uint32_t>(size - at, static_cast<std::uint32_t>(piece.size()));
                check(lumvex_core_riff_chunk_get_data(c, piece.data(), n, at), "get_data");
            }
        }
    }
    check(lumvex_core_riff_close(object), "close");
}

// Replaces every channel's samples the way a measurement does, then flushes.
void storeSamples(lumvex_core_riff_object object, const std::vector<std::vector<std::byte>>& data) {
    // Pairs chunks with buffers by position, so `data` must hold at least as many buffers as the
    // file has sample chunks.
    auto chunks = dataChunks(object);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        auto count = static_cast<std::uint32_t>(data[c].size());
        // The size is set before the data, so that the chunk has the length of the buffer when
        // `count` bytes are written from offset 0.
        check(lumvex_core_riff_chunk_set_data_size(chunks[c], count), "set_data_size");
        check(lumvex_core_riff_chunk_set_data(chunks[c], data[c].data(), count, 0), "set_data");
    }
    check(lumvex_core_riff_flush(object), "flush");
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
        std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 100;
        // The process id in both names keeps benchmarks running at the same time in one directory
        // apart.
        std::filesystem::path path = dir / ("corelib-bench-" + std::to_string(::getpid()) + ".lsf");
        std::filesystem::path plain =
            dir / ("corelib-bench-" + std::to_string(::getpid()) + ".raw");
        // With the default of 100 this is 100,000,000 / 4 = 25,000,000 bytes per channel. The
        // settings chunks come on top, so the file is slightly larger than asked for.
        std::size_t channelBytes = megabytes * 1000 * 1000 / channels;
        buildFile(path, channelBytes);
        std::uint64_t size = fileSize(path);
        runCat(path); // into the page cache, like a file just written or copied
        std::printf("file: %.1f MB, %d channels of %.1f MB samples\n", size / 1e6, channels,
                    channelBytes / 1e6);

        double cat = seconds([&] { runCat(path); });
        double open = seconds([&] { openAndWalk(path, false); });
        double openRead = seconds([&] { openAndWalk(path, true); });
        std::printf(
            "open + walk:                 %8.2f ms   cat: %8.2f ms   ratio %.2f (goal <= 1.5)\n",
            open * 1e3, cat * 1e3, open / cat);
        std::printf("open + walk + read all data: %8.2f ms   cat: %8.2f ms   ratio %.2f\n",
                    openRead * 1e3, cat * 1e3, openRead / cat);

        std::vector<std::vector<std::byte>> data;
        for (int c = 0; c < channels; ++c) {
            // Seeds from 100 up differ from the 0 to 3 used by buildFile, so the first store
            // really changes the file's samples.
            data.push_back(samples(channelBytes, 100 + c));
        }
        // The same bytes written once, over a file of the same size.
        {
            // The file is created and brought to its size outside the timing. The timed runs open
            // it without O_TRUNC and so overwrite a file of that size.
            riff::FileDescriptor fd = riff::openFile(plain, O_WRONLY | O_CREAT | O_TRUNC);
            check(::ftruncate(fd.get(), static_cast<off_t>(size)), "ftruncate");
            for (const auto& d : data) {
                riff::writeAt(fd.get(), d, 0);
            }
        }
        double once = seconds([&] {
            riff::FileDescriptor fd = riff::openFile(plain, O_WRONLY);
            std::uint64_t at = 0;
            for (const auto& d : data) {
                riff::writeAt(fd.get(), d, at);
                at += d.size();
            }
        });
        // The least a library can do that may not touch the file before the
        // flush and cannot keep the caller's buffers: copy the bytes, then
        // write them once.
        std::vector<std::vector<std::byte>> held = data;
        double copyOnce = seconds([&] {
            riff::FileDescriptor fd = riff::openFile(plain, O_WRONLY);
            std::uint64_t at = 0;
            for (std::size_t c = 0; c < data.size(); ++c) {
                // `held` already has the right sizes, so the timing covers the copy and the write
                // but no allocation.
                std::copy(data[c].begin(), data[c].end(), held[c].begin());
                riff::writeAt(fd.get(), held[c], at);
                at += held[c].size();
            }
        });
        lumvex_core_riff_object object = 0;
        check(lumvex_core_riff_open_file(path.c_str(), 1, &object), "open");
        // Opening and closing stay outside the timing. The buffers are as long as the stored
        // chunks, so no run changes a size.
        double inPlace = seconds([&] { storeSamples(object, data); });
        check(lumvex_core_riff_close(object), "close");
        std::printf("samples + flush, in place:   %8.2f ms   write once: %8.2f ms   ratio %.2f\n",
                    inPlace * 1e3, once * 1e3, inPlace / once);
        std::printf("                             %8.2f ms   copy + write once: %8.2f ms   ratio "
                    "%.2f (goal <= 1.2)\n",
                    inPlace * 1e3, copyOnce * 1e3, inPlace / copyOnce);

        // A size change rewrites the whole file (new file, fsync, rename).
        check(lumvex_core_riff_open_file(path.c_str(), 1, &object), "open");
        int flip = 0;
        double rewrite = seconds([&] {
            auto chunks = dataChunks(object);
            // Alternates between one byte less and the full length: 24,999,999 on the first run,
            // 25,000,000 on the second, and so on. Each run thus differs from the size left by the
            // one before; with a constant length only the first would be a resize. Seven runs end
            // on the short length, which is why the samples are stored once more afterwards.
            auto count = static_cast<std::uint32_t>(data[0].size() - (++flip % 2));
            check(lumvex_core_riff_chunk_set_data_size(chunks[0], count), "set_data_size");
            check(lumvex_core_riff_chunk_set_data(chunks[0], data[0].data(), count, 0), "set_data");
            check(lumvex_core_riff_flush(object), "flush");
        });
        storeSamples(object, data); // back to the usual layout
        check(lumvex_core_riff_close(object), "close");
        std::printf(
            "one size changed + flush:    %8.2f ms   (whole file rewritten and synced; no goal)\n",
            rewrite * 1e3);

        // Peak memory while open; the caller's sample buffers exist before the baseline.
        auto peakWhile = [&](const std::function<void(lumvex_core_riff_object)>& work) {
            // The order matters: the baseline is taken and the peak reset before the file is
            // opened, so that the cost of opening counts, and the peak is read before closing. The
            // difference is in KiB and is returned in MiB.
            long before = statusKiB("VmRSS");
            resetPeak();
            lumvex_core_riff_object opened = 0;
            check(lumvex_core_riff_open_file(path.c_str(), 1, &opened), "open");
            work(opened);
            long peak = statusKiB("VmHWM");
            check(lumvex_core_riff_close(opened), "close");
            return (peak - before) / 1024.0;
        };
        double usual = peakWhile([&](lumvex_core_riff_object opened) {
            // Opens the same path a second time and closes it again while `opened` stays open, so
            // the peak covers both objects.
            openAndWalk(path, true);
            storeSamples(opened, data);
            storeSamples(opened, data);
        });
        // One extra byte for each channel is enough to change every chunk's size. The copies are
        // made before the baseline is read, so they do not count towards the peak.
        std::vector<std::vector<std::byte>> longer = data;
        for (auto& d : longer) {
            d.push_back(std::byte{1});
        }
        double grown = peakWhile([&](lumvex_core_riff_object opened) {
            storeSamples(opened, longer);
            // Going back to the shorter buffers is a second resize of every channel, and it leaves
            // the file with its original sizes.
            storeSamples(opened, data);
        });
        // The ratio needs the size in MiB, like the peaks; the file size printed at the start is
        // in units of 1,000,000 bytes.
        double mib = static_cast<double>(size) / (1024 * 1024);
        std::printf(
            "peak memory, open + read all + two measurements: %6.2f MiB = %.2f x file size\n",
            usual, usual / mib);
        std::printf("peak memory, every channel resized and back:     %6.2f MiB = %.2f x file size"
                    " (goal <= 1.2 x + a few MiB)\n",
                    grown, grown / mib);

        std::filesystem::remove(path);
        std::filesystem::remove(plain);
        return 0;
    } catch (const std::exception& e) {
        // Also reached when the size argument is not a number, since std::stoul throws then.
        std::fprintf(stderr, "corelib_riff_bench: %s\n", e.what());
        return 1;
    }
}
