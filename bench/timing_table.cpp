/*
 * Times every variant of a block in interleaved runs and prints the results, block by block and as
 * summary tables. measureBlock expands the plan into variants, runs each once per repetition,
 * gathers the raw round times and reduces them with summarize. checkSane and printBlock read one
 * finished block, while printSummary takes several and joins the simulator's times to them by
 * record length. Both the choice of variants and their names come from workRows. Times stay in
 * seconds until milliseconds turns them into text.
 */
#include "bench/timing_table.h"

#include "bench/cycle_run.h"
#include "bench/floor_run.h"
#include "bench/full_ring.h"
#include "bench/hardware_replay.h"
#include "bench/io_limits.h"
#include "bench/logger_setup.h"
#include "bench/scratch.h"
#include "testsupport/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

// Each kind of run: its name, or the limit it times (whose name it takes).
struct WorkRow {
    Work work;
    // Null when lifecycle is set; variantName reads it only when lifecycle is empty, so a row
    // needs one or the other.
    const char* name;
    std::optional<Lifecycle> lifecycle;
};

// Each Work needs a row, since rowOf throws for a kind it cannot find. The order of the rows is
// also the order of the runs in the first repetition.
constexpr WorkRow workRows[] = {
    {Work::logger, "logger cycle", std::nullopt},
    {Work::service, "logger, working copy on tmpfs", std::nullopt},
    {Work::simulator, "simulator calls alone", std::nullopt},
    {Work::a, nullptr, Lifecycle::writeSyncRename},
    {Work::b, nullptr, Lifecycle::rewriteCopySyncRename},
    {Work::c, nullptr, Lifecycle::rewriteCopySyncRenameSyncDirectory},
    {Work::naive, nullptr, Lifecycle::naiveWriteSync},
    {Work::floor, floorName, std::nullopt},
    {Work::checkedFloor, checkedFloorName, std::nullopt},
};

// The reference points into the static table, so callers may keep it.
const WorkRow& rowOf(Work work) {
    for (const WorkRow& row : workRows) {
        if (row.work == work) {
            return row;
        }
    }
    throw std::logic_error("a kind of run without a row");
}

// Crosses the destinations with workRows and drops the pairs that make no sense. A disk plan with
// a service root and a ring budget gives 9 fresh variants and 7 on the full ring, where the
// simulator and c fall away. A tmpfs plan with neither gives 7.
std::vector<Variant> variantsOf(const BlockPlan& plan, bool service) {
    std::vector<Variant> variants;
    std::vector<Destination> destinations{Destination::fresh};
    if (plan.ringBudget > 0) {
        destinations.push_back(Destination::fullRing);
    }
    for (const Destination destination : destinations) {
        for (const WorkRow& row : workRows) {
            const Work work = row.work;
            // The simulator touches no file: once, in a fresh directory on disk, is enough.
            // (c) only in the fresh directory: the full ring's figures are set against (b).
            const bool skip = (work == Work::service && !service) ||
                              (work == Work::simulator &&
                               (plan.fileSystem != "disk" || destination != Destination::fresh)) ||
                              (work == Work::c && destination != Destination::fresh);
            if (!skip) {
                variants.push_back({work, destination});
            }
        }
    }
    return variants;
}

} // namespace

std::optional<Lifecycle> lifecycleOf(Work work) {
    return rowOf(work).lifecycle;
}

// Work::logger on the full ring becomes "logger cycle, full ring"; a fresh directory adds no
// suffix.
std::string variantName(const Variant& variant) {
    const WorkRow& row = rowOf(variant.work);
    return std::string(row.lifecycle ? lifecycleName(*row.lifecycle) : row.name) +
           (variant.destination == Destination::fullRing ? ", full ring" : "");
}

// The raw times are collected per variant over all repetitions and summarized only at the end,
// because the runs of one variant are spread among those of the others. The plan needs at least
// one repetition and two rounds, or summarize throws.
Block measureBlock(const fs::path& root, const fs::path& serviceRoot, const fs::path& settings,
                   const BlockPlan& plan) {
    // An empty serviceRoot leaves out the service variants, so no path is built on it below.
    std::vector<Variant> order = variantsOf(plan, !serviceRoot.empty());
    // Removing thousands of files makes the next creations slow for a while on these
    // disks, so the small files on disk stay until the end; large files and tmpfs files
    // (memory) go at once, so that the memory warmed before each run is there to take.
    const bool removeAtOnce = plan.fileSystem != "disk" || plan.recordLength >= 10000000;
    // The seed depends on the record length alone, so running the same plan again repeats the same
    // orders.
    std::mt19937 shuffler(static_cast<std::mt19937::result_type>(plan.recordLength));
    Block block;
    block.plan = plan;
    const std::vector<char> bytes = storedFileBytes(root, settings, plan.recordLength);
    block.fileBytes = bytes.size();
    const fs::path storedFile = root / ("stored-" + std::to_string(plan.recordLength) + ".lsf");
    testsupport::writeFile(storedFile, std::string(bytes.begin(), bytes.end()));
    const fs::path ring = root / ("ring-" + std::to_string(plan.recordLength));
    if (plan.ringBudget > 0) {
        // Filled once per block; all full-ring runs then store into this same ring, one after
        // another.
        fillFullRing(ring, bytes, plan.ringBudget);
    }
    std::map<Variant, std::vector<std::vector<double>>> runs;
    for (int repetition = 0; repetition < plan.repetitions; ++repetition) {
        // The first repetition keeps the table's order. Later ones shuffle the order left by the
        // one before, not the original.
        if (repetition > 0) {
            std::shuffle(order.begin(), order.end(), shuffler);
        }
        for (const Variant variant : order) {
            // Small runs on disk are not removed, so the name must be unique within root:
            // "run-1000-0-1-2" is the logger (0) on the full ring (1) in the third repetition, at
            // length 1000.
            const std::string runName = "run-" + std::to_string(plan.recordLength) + "-" +
                                        std::to_string(static_cast<int>(variant.work)) + "-" +
                                        std::to_string(static_cast<int>(variant.destination)) +
                                        "-" + std::to_string(repetition);
            const fs::path directory = root / runName;
            const fs::path destination =
                variant.destination == Destination::fullRing ? ring : directory / "data";
            makeEmptyDirectory(directory);
            // Creates the data directory of a fresh run; for the ring, which exists already, it
            // changes nothing.
            fs::create_directories(destination);
            // The service variant differs from the logger's only here: its working copy goes under
            // serviceRoot, while the scenario, the status log and the data stay under root.
            const fs::path workingDirectory =
                variant.work == Work::service ? serviceRoot / runName : directory;
            fs::create_directories(workingDirectory);
            const RunFiles files{settings, workingDirectory / "tmp.lsf", destination,
                                 directory / "statuslog.txt"};
            const std::string prefix = storedNamePrefix(nextRunNumber());
            // The files of the run, the working file, the logger's buffers and the
            // simulator's records.
            warmMemory(static_cast<std::size_t>(plan.rounds + 4) * 4 * plan.recordLength);
            std::vector<double> times;
            // logger and service share a branch because files already carries their different
            // working paths. The default takes a, b, c and naive, which all have a lifecycle to
            // dereference; a new kind without one needs its own case.
            switch (variant.work) {
            case Work::logger:
            case Work::service:
                times = runLoggerCycles(files, directory / "scenario.json", plan.recordLength,
                                        plan.rounds)
                            .cycles;
                break;
            case Work::simulator:
                times = replayHardwareCalls(files, directory / "scenario.json", plan.recordLength,
                                            plan.rounds)
                            .cycles;
                break;
            case Work::floor:
            case Work::checkedFloor:
                times = runStoreFloor(variant.work == Work::floor ? FloorChecks::none
                                                                  : FloorChecks::logger,
                                      files.working, storedFile, destination, plan.rounds, prefix,
                                      directory / "floor-times.txt");
                break;
            default:
                times = timeLifecycle(*lifecycleOf(variant.work), destination, files.working, bytes,
                                      plan.rounds, prefix);
            }
            // Each repetition visits every variant once, so entry i of each variant's list belongs
            // to repetition i. pairedRatio relies on this, and a run skipped for one variant would
            // break the pairing.
            runs[variant].push_back(std::move(times));
            // This directory lies outside the run's own, so removing that one would not reach it.
            // It goes at once, whatever the size of its files.
            if (variant.work == Work::service) {
                fs::remove_all(workingDirectory);
            }
            if (removeAtOnce) {
                fs::remove_all(directory);
            }
        }
    }
    // Each store into the ring should delete one file, so the count must end where it began. If it
    // drifted, the full-ring times would not be for a full ring.
    if (plan.ringBudget > 0) {
        check(countFiles(ring) == fullRingEntries(), "the full ring lost entries");
        if (removeAtOnce) {
            fs::remove_all(ring);
        }
    }
    for (const auto& [variant, times] : runs) {
        block.figures[variant] = summarize(times);
    }
    return block;
}

// The limits are in seconds, the output in milliseconds: 0.00005 gives "0.0500", 0.005 gives
// "5.000" and 0.25 gives "250.00".
std::string milliseconds(double seconds) {
    char text[32];
    // Four digits: a small cycle's figures differ by a microsecond or two.
    std::snprintf(text, sizeof text,
                  seconds < 0.0001 ? "%.4f"
                  : seconds < 0.01 ? "%.3f"
                                   : "%.2f",
                  seconds * 1e3);
    return text;
}

// Rounds to the nearest power of ten: 1000 gives "1e3", but 5000 gives "1e4". The length must be
// above zero, as its logarithm is taken.
std::string lengthText(std::uint64_t recordLength) {
    return "1e" + std::to_string(static_cast<int>(std::lround(std::log10(recordLength))));
}

// A NaN fails the comparisons with zero, and isfinite catches an infinite steady time. At 1000
// samples the stored file must be larger than 4000 bytes.
void checkSane(const Block& block) {
    for (const auto& [variant, figures] : block.figures) {
        check(figures.steady > 0 && figures.first > 0 && std::isfinite(figures.steady),
              variantName(variant) + " has no usable time");
    }
    // Every stored file holds the samples of both channels, 2 bytes each.
    check(block.fileBytes > 4 * block.plan.recordLength,
          "the stored file is smaller than its samples");
}

void printBlock(const Block& block) {
    std::printf("\n%s samples x 2 channels, %s, stored file %ju bytes (times in ms)\n",
                lengthText(block.plan.recordLength).c_str(), block.plan.fileSystem.c_str(),
                block.fileBytes);
    std::printf("  %-46s %10s %10s %21s %10s %8s\n", "", "first", "steady", "runs' steady range",
                "per s", "rounds");
    // The map sorts by work, then destination, so a kind's fresh and full-ring lines stand
    // together whatever order they ran in. The rate is the inverse of the steady time: 0.004 s
    // gives 250 per second.
    for (const auto& [variant, figures] : block.figures) {
        std::printf("  %-46s %10s %10s %10s-%-10s %10.0f %8zu\n", variantName(variant).c_str(),
                    milliseconds(figures.first).c_str(), milliseconds(figures.steady).c_str(),
                    milliseconds(figures.steadyLow).c_str(),
                    milliseconds(figures.steadyHigh).c_str(), 1.0 / figures.steady, figures.rounds);
    }
}

namespace {

// A cell of the summary: empty where the block has no such variant.
class Row {
public:
    // Keeps a reference, so the block must outlive the Row.
    Row(const Block& block, Destination destination) : block_(block), destination_(destination) {}

    // Returns a pointer into the block's own map, or null when the variant was not run; time and
    // ratio turn null into an empty cell.
    const RoundFigures* figures(Work work) const {
        const auto found = block_.figures.find({work, destination_});
        return found == block_.figures.end() ? nullptr : &found->second;
    }
    std::string time(Work work) const {
        const RoundFigures* f = figures(work);
        return f ? milliseconds(f->steady) : "";
    }
    // The paired ratio of a's time to b's.
    std::string ratio(Work a, Work b) const {
        const RoundFigures* fa = figures(a);
        const RoundFigures* fb = figures(b);
        if (!fa || !fb) {
            return "";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", pairedRatio(*fa, *fb));
        return text;
    }

private:
    const Block& block_;
    Destination destination_;
};

} // namespace

void printSummary(const std::vector<Block>& blocks) {
    // variantsOf runs the simulator only in disk blocks, so its times are gathered by record
    // length first. A tmpfs row of the same length can then use them too.
    std::map<std::uint64_t, RoundFigures> simulator;
    for (const Block& block : blocks) {
        const auto found = block.figures.find({Work::simulator, Destination::fresh});
        if (found != block.figures.end()) {
            simulator[block.plan.recordLength] = found->second;
        }
    }
    for (const Destination destination : {Destination::fullRing, Destination::fresh}) {
        std::printf(
            "\nSummary, %s (steady-state medians in ms; ratios are medians of the ratios "
            "of runs in one repetition; \"vs naive\" is cycles per second against the naive "
            "loop's):\n\n",
            destination == Destination::fullRing
                ? "full ring: the destination holds 10000 files, every store deletes the oldest"
                : "fresh directory: nothing to delete");
        // The fresh table has 19 columns, the full-ring table 17, because c is run only in fresh
        // directories. The header, the separator and the row printed below must change together.
        std::printf("| samples | fs | cycle | (d) | cycle/(d) | (e) | cycle/(e) | (a) | (b) | "
                    "cycle/(b) |%s naive | cycle vs naive | working copy on tmpfs | that vs naive "
                    "| simulator | cycle - (d) - simulator | cycle - (e) - simulator |\n",
                    destination == Destination::fresh ? " (c) | cycle/(c) |" : "");
        std::printf("|---|---|---|---|---|---|---|---|---|---|%s---|---|---|---|---|---|---|\n",
                    destination == Destination::fresh ? "---|---|" : "");
        for (const Block& block : blocks) {
            const Row row(block, destination);
            // A block without a ring budget has no full-ring logger figure and gets no row in that
            // table.
            if (!row.figures(Work::logger)) {
                continue;
            }
            const double cycle = row.figures(Work::logger)->steady;
            const auto sim = simulator.find(block.plan.recordLength);
            // The logger's own work beyond a floor and the library's calls.
            const auto own = [&](Work floor) {
                // Both floors are dereferenced unchecked: variantsOf adds them to every
                // destination that has the logger. A cycle of 5 ms with a floor of 3 ms and
                // simulator calls of 0.5 ms leaves "1.500".
                return sim == simulator.end()
                           ? std::string()
                           : milliseconds(cycle - row.figures(floor)->steady - sim->second.steady);
            };
            // The temporary strings behind c_str() live until the end of the whole printf call, so
            // they must be built inside it.
            std::printf(
                "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                lengthText(block.plan.recordLength).c_str(), block.plan.fileSystem.c_str(),
                milliseconds(cycle).c_str(), row.time(Work::floor).c_str(),
                row.ratio(Work::logger, Work::floor).c_str(), row.time(Work::checkedFloor).c_str(),
                row.ratio(Work::logger, Work::checkedFloor).c_str(), row.time(Work::a).c_str(),
                row.time(Work::b).c_str(), row.ratio(Work::logger, Work::b).c_str());
            if (destination == Destination::fresh) {
                std::printf(" %s | %s |", row.time(Work::c).c_str(),
                            row.ratio(Work::logger, Work::c).c_str());
            }
            // Here naive is the numerator, since a ratio of rates is the inverse of the ratio of
            // times: naive at 2 ms against a cycle of 4 ms gives "0.50x", half the naive rate.
            std::printf(" %s | %s | %s | %s | %s | %s | %s |\n", row.time(Work::naive).c_str(),
                        row.ratio(Work::naive, Work::logger).c_str(),
                        row.time(Work::service).c_str(),
                        row.ratio(Work::naive, Work::service).c_str(),
                        sim == simulator.end() ? "" : milliseconds(sim->second.steady).c_str(),
                        own(Work::floor).c_str(), own(Work::checkedFloor).c_str());
        }
    }
}

} // namespace quellrec::bench
