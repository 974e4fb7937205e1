/*
 * Judges one disk image left by a power cut. checkCut lets e2fsck recover the image in place,
 * mounts it read-only, sorts the entries of the destination into whole measurements, false files,
 * leftovers and strays, and compares the names found with those listed before the cut.
 * restartFaults then mounts the same image writable, runs the logger on it and compares the
 * directory before and after. It runs no check before mounting, so checkCut has to come first and
 * find the disk sound. Findings are returned as text and counts, which lets a caller add them up
 * over many cuts.
 */
#include "tests/reliability/support/cut_check.h"

#include "tests/reliability/support/loop_device.h"
#include "tests/reliability/support/measurement_file_check.h"
#include "tests/removable/support/fat_volume.h"

#include <sys/mount.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

// Channels 1 and 2: the quick scenario's oscilloscope, which the demo settings enable both of.
const std::vector<std::uint32_t> storedChannels{1, 2};

// Status -1 stands for output without an exit status; the callers accept only 0, or 0 and 1 for
// the recovery, so it counts as a fault.
struct FsckResult {
    int status = -1;
    std::string output;
};

FsckResult fsck(const std::string& options, const fs::path& image) {
    static const std::string marker = "e2fsck exit status ";
    // The echo after the semicolon runs even when e2fsck fails, so one captured text carries both
    // its messages and its status. The image path stands in single quotes and must not contain
    // one.
    const removable::CommandResult run = removable::runCommand(
        "e2fsck " + options + " '" + image.string() + "'; echo '" + marker + "'$?");
    FsckResult result;
    const std::size_t at = run.output.rfind(marker);
    // Without the marker, at is npos and the whole output is kept for the report.
    result.output = run.output.substr(0, at);
    if (at != std::string::npos) {
        result.status = std::stoi(run.output.substr(at + marker.size()));
    }
    return result;
}

std::string fsckFault(const std::string& when, const std::string& options,
                      const FsckResult& result) {
    return when + " e2fsck " + options + " ended with " + std::to_string(result.status) + ":\n" +
           result.output;
}

// The temporary name of a copy under way, written here from the naming rule rather than taken
// from the logger: "." + a measurement name + ".part".
bool isLeftover(const std::string& name) {
    static constexpr std::string_view prefix = ".";
    static constexpr std::string_view suffix = ".part";
    // The length test comes first so that the subtraction below cannot wrap and one dot cannot
    // serve both ends: ".part" has 5 characters, not more than 1 + 5, and is no leftover.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix) &&
           isMeasurementName(
               name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// Where the check puts an inode that no directory names.
void checkLostAndFound(const fs::path& root, std::vector<std::string>& faults) {
    // An ext4 file system is normally made with an empty lost+found, so only its contents are a
    // fault.
    if (const fs::path found = root / "lost+found"; fs::exists(found) && !fs::is_empty(found)) {
        faults.push_back("e2fsck put files into lost+found");
    }
}

// Every name listed before the cut is on the disk but the newest (whose rename a later sync
// would have committed) and the oldest that the ring deleted meanwhile.
void checkLost(std::vector<std::string> listed, const std::vector<std::string>& present,
               CutFindings& findings) {
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> missing;
    std::set_difference(listed.begin(), listed.end(), present.begin(), present.end(),
                        std::back_inserter(missing));
    // Both lists are sorted, so a missing newest name is the last of each. With a, b, c, d, e
    // listed and c, d present, a, b, e are missing: e is excused here, and a and b are older than
    // c, the first kept, so they pass as deleted by the ring. With only b and d present, c would
    // be reported.
    if (!missing.empty() && missing.back() == listed.back()) {
        findings.lostNewest = true;
        missing.pop_back();
    }
    const auto firstKept = std::find_if(listed.begin(), listed.end(), [&](const std::string& name) {
        return std::binary_search(present.begin(), present.end(), name);
    });
    for (const std::string& name : missing) {
        // Tested before firstKept is dereferenced. With nothing kept there is no older file to
        // compare with, so each name still missing counts as lost.
        if (firstKept == listed.end()) {
            findings.lost.push_back(name + " (the disk keeps none of the " +
                                    std::to_string(listed.size()) + " names listed)");
        } else if (name > *firstKept) {
            findings.lost.push_back(name + " (the disk keeps the older " + *firstKept + ")");
        }
    }
}

} // namespace

std::vector<std::string> measurementNames(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (std::string name = entry.path().filename().string(); isMeasurementName(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

CutFindings checkCut(const fs::path& image, const fs::path& mountPoint, const fs::path& scratch,
                     std::vector<std::string> listedBefore, std::uint64_t samples) {
    CutFindings findings;
    // With -n the image stays unchanged, so the recovery below still meets the disk as the cut
    // left it. This status is only recorded, not judged.
    findings.fsckAsCut = fsck("-fn", image).status;
    const FsckResult preen = fsck("-p", image);
    findings.fsckPreen = preen.status;
    // Status 1 means that errors were corrected, which is a good recovery. After anything else the
    // disk is not mounted, and the counts stay empty.
    if (preen.status != 0 && preen.status != 1) {
        findings.faults.push_back(fsckFault("recovering:", "-p", preen));
        return findings;
    }
    // -p checks no further once the journal leaves the file system marked clean; this looks
    // at everything.
    if (const FsckResult full = fsck("-fn", image); full.status != 0) {
        findings.faults.push_back(fsckFault("after recovery", "-fn", full));
    }

    // Recovered: a plain read-only mount reads what the checks saw, from a device that
    // cannot be written.
    const LoopDevice loop(image, LoopDevice::Access::readOnly);
    // Declared after the loop device, so it is destroyed before the device it was mounted from.
    const Mounted mounted(loop.path(), mountPoint, "ext4", MS_RDONLY);
    checkLostAndFound(mountPoint, findings.faults);
    const fs::path data = mountPoint / "data";
    if (!fs::is_directory(data)) {
        findings.faults.push_back("the destination directory is gone");
        return findings;
    }
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (isMeasurementName(name)) {
            // The logger's loading code opens a file for writing, which the read-only disk
            // refuses: it reads a copy under the same name.
            const fs::path copy = scratch / name;
            // copy_file fails if the target exists, and later cuts may bring the same names into
            // the same scratch directory, so each copy is removed once checked.
            fs::copy_file(entry.path(), copy);
            const std::string fault = measurementFault(copy, storedChannels, samples);
            fs::remove(copy);
            if (!fault.empty()) {
                findings.falseFiles.push_back(name + ": " + fault);
            } else {
                ++findings.measurements;
            }
            // A false file is present too: it is reported once, not again as lost.
            present.push_back(name);
        } else if (isLeftover(name)) {
            ++findings.leftovers;
        } else {
            findings.faults.push_back("stray entry " + name);
        }
    }
    // Directory order is unspecified, while checkLost searches this list as a sorted one.
    std::sort(present.begin(), present.end());
    checkLost(std::move(listedBefore), present, findings);
    return findings;
}

std::vector<std::string> restartFaults(const fs::path& image, const fs::path& mountPoint,
                                       const systest::Workspace& workspace,
                                       systest::RunOptions options, std::uint64_t samples) {
    std::vector<std::string> faults;
    {
        // The inner block ends the mount and the loop device before the last e2fsck reads the
        // image.
        const LoopDevice loop(image, LoopDevice::Access::readWrite);
        const Mounted mounted(loop.path(), mountPoint, "ext4");
        const fs::path data = mountPoint / "data";
        // The files found were checked already: they must stay as they are, or go oldest
        // first as the ring deletes them.
        std::map<std::string, std::uintmax_t> found;
        for (const std::string& name : measurementNames(data)) {
            found[name] = fs::file_size(data / name);
        }
        options.arguments = {"-d", data.string()};
        const systest::RunResult result = systest::runLogger(workspace, options);
        if (result.timedOut || !result.exited || result.exitStatus != 0) {
            faults.push_back("the logger on the recovered disk ended " +
                             (result.timedOut ? std::string("by its timeout")
                              : result.exited
                                  ? "with exit status " + std::to_string(result.exitStatus)
                                  : "by signal " + std::to_string(result.signal)) +
                             ": " + result.err);
        }
        std::size_t stored = 0;
        std::set<std::string> kept;
        for (const auto& entry : fs::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            const auto old = found.find(name);
            // Leftovers, which checkCut merely counts, are faults here: the restarted logger must
            // have removed them.
            if (!isMeasurementName(name)) {
                faults.push_back("after the restart: " + name);
            } else if (old != found.end()) {
                kept.insert(name);
                if (fs::file_size(entry.path()) != old->second) {
                    faults.push_back("after the restart: " + name + " changed its size");
                }
            } else {
                // Counted before its content is checked, so a false new file is not also reported
                // as nothing stored.
                ++stored;
                if (std::string fault = measurementFault(entry.path(), storedChannels, samples);
                    !fault.empty()) {
                    faults.push_back("after the restart: false file " + name + ": " + fault);
                }
            }
        }
        if (stored == 0) {
            faults.push_back("the logger on the recovered disk stored nothing");
        }
        // The map runs in name order, oldest first. Of a, b, c, keeping b and c is fine, but
        // keeping a and c reports b; if all are gone, nothing is reported.
        bool keeping = false;
        for (const auto& [name, size] : found) {
            keeping = keeping || kept.count(name) > 0;
            if (keeping && kept.count(name) == 0) {
                faults.push_back("after the restart: " + name + " is gone, older files are kept");
            }
        }
    }
    if (const FsckResult check = fsck("-fn", image); check.status != 0) {
        faults.push_back(fsckFault("after the restart", "-fn", check));
    }
    return faults;
}

} // namespace quellrec::reliability
