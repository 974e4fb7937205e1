// A logger supervised as a lab supervises it: `lsf metrics` writes about the ring of a logger
// running against the simulated night into the textfile directory of Debian's node_exporter,
// and what a Prometheus server scrapes from /metrics must tell how many files the ring holds,
// how old the newest is, how much space is left and how the logger's status reads.

#include "tests/supervision/support/exposition.h"
#include "tests/supervision/support/node_exporter.h"
#include "tests/system/system_expectations.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace quellrec::systest;
using namespace quellrec::supervision;
namespace fs = std::filesystem;
namespace testsupport = quellrec::testsupport;

namespace {

// The example night with a faster clock: at 2700 night seconds a second the instruments
// leave 4 s into the run (at 3 h) instead of 18 s.
Json night(double timeScale) {
    Json scenario = Json::parse(testsupport::readFile(QUELLREC_NIGHT_SCENARIO));
    scenario["clock"] = {{"time_scale", timeScale}};
    return scenario;
}

// The instant a measurement's name gives, in nanoseconds since the epoch: its local time
// less its UTC offset. Read here on its own, not with the logger's or the tool's code, so that
// a fault shared by both cannot hide.
std::optional<std::int64_t> instantOfName(const std::string& name) {
    static const std::regex pattern(
        R"((\d{4})-(\d\d)-(\d\d)T(\d\d)-(\d\d)-(\d\d)-(\d{9})([+-])(\d\d)(\d\d)_\d+\.lsf)");
    std::smatch part;
    if (!std::regex_match(name, part, pattern)) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = std::stoi(part[1]) - 1900;
    local.tm_mon = std::stoi(part[2]) - 1;
    local.tm_mday = std::stoi(part[3]);
    local.tm_hour = std::stoi(part[4]);
    local.tm_min = std::stoi(part[5]);
    local.tm_sec = std::stoi(part[6]);
    const std::int64_t offset =
        (std::stoi(part[9]) * 3600 + std::stoi(part[10]) * 60) * (part[8] == "-" ? -1 : 1);
    return (static_cast<std::int64_t>(::timegm(&local)) - offset) * 1'000'000'000 +
           std::stoll(part[7]);
}

struct StoredFile {
    std::string name;
    std::int64_t instant = 0; // from the name, nanoseconds
    std::uint64_t size = 0;
    std::int64_t modified = 0; // mtime, nanoseconds
};

// The measurement files of a destination as the test sees them: regular files with a
// measurement's name; the logger's copy under way (.NAME.part) and anything else left out.
struct RingSnapshot {
    std::vector<StoredFile> files; // oldest first
    std::uint64_t bytes = 0;

    const StoredFile& newest() const { return files.back(); }
    const StoredFile& oldest() const { return files.front(); }
};

RingSnapshot snapshotOf(const fs::path& directory) {
    RingSnapshot ring;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        const std::optional<std::int64_t> instant = instantOfName(name);
        struct stat status {};
        if (!instant || ::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        ring.files.push_back({name, *instant, static_cast<std::uint64_t>(status.st_size),
                              status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec});
        ring.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    std::sort(ring.files.begin(), ring.files.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.instant < b.instant; });
    return ring;
}

std::uint64_t availableBytes(const fs::path& directory) {
    struct statvfs figures {};
    if (::statvfs(directory.c_str(), &figures) != 0) {
        throw std::system_error(errno, std::generic_category(), "statvfs " + directory.string());
    }
    return static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
}

// The space available before and after the metrics were written: others write to the same
// file system meanwhile.
struct SpaceRange {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

double secondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double seconds(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

// A label value written as the text format requires it, for a look at the served text itself.
std::string escaped(const std::string& value) {
    std::string text;
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    return text;
}

// Waits until the process is stopped (SIGSTOP), as /proc tells.
bool stopped(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        const std::string stat =
            testsupport::readFileIfExists("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(") ");
        if (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

const char* const ringFamilies[] = {
    "quellrec_measurement_files",
    "quellrec_measurement_bytes",
    "quellrec_newest_measurement_timestamp_seconds",
    "quellrec_oldest_measurement_timestamp_seconds",
    "quellrec_destination_available_bytes",
};
const char* const statusFamilies[] = {
    "quellrec_status_file_readable",
    "quellrec_status_level",
    "quellrec_status_info",
};

class Supervision : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = nodeExporterMissing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        fs::create_directory(textfiles());
        exporter_.emplace(textfiles(), workspace_.file("node_exporter.log"));
    }

    fs::path textfiles() const { return workspace_.file("textfile"); }
    fs::path data() const { return workspace_.file("data"); }
    // The ring's label: the destination's absolute path, as the tool names a ring by default.
    Labels ring() const { return {{"ring", data().string()}}; }

    // The status record, or null while there is none (also while the logger rewrites it).
    Json status() const {
        try {
            return workspace_.status();
        } catch (const Json::exception&) {
            return Json();
        }
    }
    // One field of the status record, empty while there is none.
    std::string statusField(const char* key) const {
        const Json record = status();
        return record.is_object() ? record.value(key, "") : "";
    }
    std::string statusText() const { return statusField("TEXT"); }

    // `lsf metrics` of the destination with the status file `statusFile` into the collector's
    // directory; std::runtime_error when it fails.
    void writeMetrics(const std::string& statusFile = "statuslog.txt",
                      const std::string& output = "quellrec.prom",
                      const std::optional<std::string>& ringName = std::nullopt) const {
        std::vector<std::string> arguments = {"metrics",  data().string(),
                                              "--status", workspace_.file(statusFile).string(),
                                              "-o",       (textfiles() / output).string()};
        if (ringName) {
            arguments.insert(arguments.end(), {"--ring", *ringName});
        }
        const std::string said = lsfOutput(arguments);
        if (!said.starts_with("wrote ")) {
            throw std::runtime_error("lsf metrics said: " + said);
        }
    }

    // The metrics written with the space available measured around it.
    SpaceRange writeMetricsMeasuringSpace() const {
        const std::uint64_t before = availableBytes(data());
        writeMetrics();
        const std::uint64_t after = availableBytes(data());
        return {std::min(before, after), std::max(before, after)};
    }

    Exposition scrape(std::string* text = nullptr) const {
        const std::string body = exporter_->scrape();
        if (text) {
            *text = body;
        }
        return parseExposition(body);
    }

    // The collector read every file of its directory without an error, each with its mtime.
    void expectCollectorTookUp(const Exposition& seen) const {
        EXPECT_EQ(seen.value("node_textfile_scrape_error"), 0.0);
        for (const auto& entry : fs::directory_iterator(textfiles())) {
            if (entry.path().extension() != ".prom") {
                continue;
            }
            struct stat status {};
            ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
            // node_exporter 1.5 gives whole seconds.
            const auto mtime =
                seen.value("node_textfile_mtime_seconds", {{"file", entry.path().string()}});
            ASSERT_TRUE(mtime) << "no mtime of " << entry.path();
            EXPECT_EQ(std::floor(*mtime), static_cast<double>(status.st_mtim.tv_sec))
                << entry.path();
        }
    }

    // What the collector serves of the ring is what the destination held when the metrics
    // were written.
    void expectRingSeen(const Exposition& seen, const Labels& label, const RingSnapshot& stored,
                        SpaceRange space) const {
        for (const char* family : ringFamilies) {
            if (!seen.matching(family).empty()) {
                EXPECT_EQ(seen.types.count(family) ? seen.types.at(family) : "", "gauge") << family;
            }
        }
        EXPECT_EQ(seen.value("quellrec_measurement_files", label),
                  static_cast<double>(stored.files.size()));
        EXPECT_EQ(seen.value("quellrec_measurement_bytes", label),
                  static_cast<double>(stored.bytes));
        const auto newest = seen.value("quellrec_newest_measurement_timestamp_seconds", label);
        const auto oldest = seen.value("quellrec_oldest_measurement_timestamp_seconds", label);
        if (stored.files.empty()) {
            EXPECT_FALSE(newest) << "a newest time without files";
            EXPECT_FALSE(oldest) << "an oldest time without files";
        } else {
            ASSERT_TRUE(newest);
            ASSERT_TRUE(oldest);
            // The served float holds the nanoseconds of the text to a fraction of a microsecond.
            EXPECT_NEAR(*newest, seconds(stored.newest().instant), 1e-6) << stored.newest().name;
            EXPECT_NEAR(*oldest, seconds(stored.oldest().instant), 1e-6) << stored.oldest().name;
            EXPECT_LE(*oldest, *newest);
            // The newest file by its name is the one stored last, a moment after its
            // measurement: its mtime (taken from a coarse clock, so it may lag a little).
            std::int64_t lastModified = 0;
            for (const StoredFile& file : stored.files) {
                lastModified = std::max(lastModified, file.modified);
            }
            EXPECT_EQ(stored.newest().modified, lastModified) << stored.newest().name;
            EXPECT_GE(seconds(lastModified) - *newest, -0.05);
            EXPECT_LE(seconds(lastModified) - *newest, 5.0);
            EXPECT_LE(*newest, secondsSinceEpoch());
        }
        // f_bavail × f_frsize, not the free blocks that root alone may use (on the test
        // machines' ext4 the two differ by far more than the margin).
        const auto available = seen.value("quellrec_destination_available_bytes", label);
        ASSERT_TRUE(available);
        constexpr double margin = 256.0 * 1024 * 1024;
        EXPECT_GE(*available, static_cast<double>(space.low) - margin);
        EXPECT_LE(*available, static_cast<double>(space.high) + margin);
    }

    // The collector serves the status file's record with its level.
    void expectStatusSeen(const Exposition& seen, const Labels& label, const Json& record,
                          int level) const {
        ASSERT_TRUE(record.is_object()) << "no status record to compare with";
        for (const char* family : statusFamilies) {
            EXPECT_EQ(seen.types.count(family) ? seen.types.at(family) : "", "gauge") << family;
        }
        EXPECT_EQ(seen.value("quellrec_status_file_readable", label), 1.0);
        EXPECT_EQ(seen.value("quellrec_status_level", label), static_cast<double>(level));
        const auto info = seen.matching("quellrec_status_info", label);
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0]->value, 1.0);
        const Labels expected = {{"lmid", record.value("LMID", "")},
                                 {"text", record.value("TEXT", "")},
                                 {"ring", label.at("ring")}};
        EXPECT_EQ(info[0]->labels, expected);
    }

    Workspace workspace_;
    std::optional<NodeExporter> exporter_;
};

TEST_F(Supervision, NightIsSeenStoringThenEndedByTheInstrumentsLeaving) {
    workspace_.writeScenarioAndSettings(night(2700));
    // Something of the user's in the destination, which is no measurement.
    testsupport::writeFile(data() / "notes.txt", "probe 2 recalibrated\n");
    RunOptions options;
    // Half an hour off the hour: the names' offset must be applied to the minute.
    options.environment["TZ"] = "IST-5:30";
    LoggerProcess logger(workspace_, options);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return statusText() == "Measuring" && snapshotOf(data()).files.size() >= 20; }, 20s))
        << "status: " << status().dump();

    // Held still while measuring, the ring is exactly what the metrics must tell.
    logger.signal(SIGSTOP);
    ASSERT_TRUE(stopped(logger.pid()));
    const RingSnapshot measuring = snapshotOf(data());
    ASSERT_NE(measuring.newest().name.find("+0530_10001.lsf"), std::string::npos)
        << measuring.newest().name;
    const Json measuringRecord = status();
    ASSERT_EQ(measuringRecord.value("TEXT", ""), "Measuring");
    const SpaceRange space = writeMetricsMeasuringSpace();
    // A second ring's file beside it, whose status file is missing: node_exporter takes both,
    // their families' HELP and TYPE lines being the same.
    writeMetrics("no-such-statuslog.txt", "quellrec-second.prom", "second");
    {
        const Exposition seen = scrape();
        expectCollectorTookUp(seen);
        expectRingSeen(seen, ring(), measuring, space);
        expectStatusSeen(seen, ring(), measuringRecord, 0);
        EXPECT_EQ(measuringRecord.value("LMID", ""), "1050076");

        const Labels second = {{"ring", "second"}};
        EXPECT_EQ(seen.value("quellrec_measurement_files", second),
                  static_cast<double>(measuring.files.size()));
        EXPECT_EQ(seen.value("quellrec_status_file_readable", second), 0.0);
        EXPECT_FALSE(seen.value("quellrec_status_level", second));
        EXPECT_TRUE(seen.matching("quellrec_status_info", second).empty());
    }

    logger.signal(SIGCONT);
    const RunResult result = logger.wait();
    expectFailure(workspace_, result, "Object gone");

    const RingSnapshot ended = snapshotOf(data());
    ASSERT_GE(ended.files.size(), measuring.files.size());
    const Json endRecord = status();
    ASSERT_EQ(endRecord.value("LMID", ""), "1050071");
    ASSERT_EQ(endRecord.value("TEXT", ""), "ExceptionObject gone");
    const SpaceRange endSpace = writeMetricsMeasuringSpace();
    const Exposition seen = scrape();
    expectCollectorTookUp(seen);
    expectRingSeen(seen, ring(), ended, endSpace);
    expectStatusSeen(seen, ring(), endRecord, 2);
    // The logger paused 5 s after its last store before it ended: that is the age an alert
    // on the newest file sees now.
    const auto newest = seen.value("quellrec_newest_measurement_timestamp_seconds", ring());
    ASSERT_TRUE(newest);
    EXPECT_GE(secondsSinceEpoch() - *newest, 5.0);
    EXPECT_LE(secondsSinceEpoch() - *newest, 60.0);
}

TEST_F(Supervision, FileRewrittenWhileScrapedIsAlwaysTakenUpWhole) {
    // At 600 night seconds a second the instruments stay for 18 s, longer than this test.
    workspace_.writeScenarioAndSettings(night(600));
    LoggerProcess logger(workspace_);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return statusText() == "Measuring" && !snapshotOf(data()).files.empty(); }, 20s))
        << "status: " << status().dump();
    writeMetrics();

    std::atomic<int> rewrites{0};
    std::mutex failureLock;
    std::string failure;
    int scrapes = 0;
    std::set<double> counts;
    {
        std::jthread rewriter([&](std::stop_token stop) {
            try {
                while (!stop.stop_requested()) {
                    writeMetrics();
                    ++rewrites;
                }
            } catch (const std::exception& error) {
                std::lock_guard lock(failureLock);
                failure = error.what();
            }
        });
        double previous = 0;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while ((rewrites < 30 || scrapes < 30) && std::chrono::steady_clock::now() < end) {
            std::string text;
            const Exposition seen = scrape(&text);
            ++scrapes;
            // A file caught half-written fails its parse (a scrape error) or, caught empty,
            // lacks families: neither may ever show.
            ASSERT_EQ(seen.value("node_textfile_scrape_error"), 0.0) << text;
            for (const char* family : ringFamilies) {
                ASSERT_EQ(seen.matching(family, ring()).size(), 1u) << family << "\n" << text;
            }
            for (const char* family : statusFamilies) {
                ASSERT_EQ(seen.matching(family, ring()).size(), 1u) << family << "\n" << text;
            }
            const double files = *seen.value("quellrec_measurement_files", ring());
            // Within its limits the ring only grows.
            ASSERT_GE(files, previous);
            previous = files;
            counts.insert(files);
        }
    }
    {
        std::lock_guard lock(failureLock);
        EXPECT_EQ(failure, "");
    }
    EXPECT_GE(rewrites, 30);
    EXPECT_GE(scrapes, 30);
    // Each scrape read the file anew: the count went on with the logger.
    EXPECT_GT(counts.size(), 1u);
    logger.interrupt();
    expectExit(logger.wait(), 0);
}

TEST_F(Supervision, FailureTextWithQuotesBackslashAndLineFeedIsServedAsItReads) {
    // The refusal of a working copy that is the settings file names the path as given, so a
    // directory of an awkward name puts every character that labels escape into the record.
    const std::string awkward = "probe\\2 \"spare\"\nrack";
    fs::create_directory(workspace_.file(awkward));
    workspace_.writeScenarioAndSettings(quickScenario());
    LoggerProcess logger(workspace_, withArguments({"--tmpfile", awkward + "/../standalone.lsf"}));
    ASSERT_TRUE(logger.waitUntil([&] { return statusField("STATUS") == "ERROR"; }, 10s))
        << "status: " << status().dump();
    const Json record = status();
    const std::string text = record.value("TEXT", "");
    ASSERT_NE(text.find(awkward), std::string::npos) << text;

    const SpaceRange space = writeMetricsMeasuringSpace();
    std::string served;
    const Exposition seen = scrape(&served);
    expectCollectorTookUp(seen);
    expectRingSeen(seen, ring(), snapshotOf(data()), space);
    expectStatusSeen(seen, ring(), record, 2);
    EXPECT_NE(served.find("text=\"" + escaped(text) + "\""), std::string::npos) << served;
}

TEST_F(Supervision, WarningRecordIsLevelOne) {
    // No instrument ever appears, and an interrupt lands while the logger counts the empty
    // device list: it ends with a warning.
    workspace_.writeScenarioAndSettings(withFault(
        Json{{"devices", Json::array()}}, interruptDuring("lumvex_hw_devicelist_get_count", 1)));
    expectExit(runLogger(workspace_), 0);
    const Json record = status();
    ASSERT_EQ(record.value("STATUS", ""), "WARNING");

    writeMetrics();
    const Exposition seen = scrape();
    expectCollectorTookUp(seen);
    expectStatusSeen(seen, ring(), record, 1);
}

} // namespace
