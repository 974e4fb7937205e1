#include "tests/reliability/support/soak_run.h"

#include "tests/reliability/support/parallel_runs.h"
#include "tests/system/support/logger_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace quellrec::reliability {

namespace {

// How much resident memory may grow from the early stretch to the end. A flat run grows by
// nothing in the plain build; the sanitizer's allocator moves it by a few hundred KiB on its
// own (it finds unreachable leaks itself when the logger exits, and a report fails the run).
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t allowedGrowthKiB = 1024;
#else
constexpr std::uint64_t allowedGrowthKiB = 256;
#endif

// The logger started by this process: the one child whose parent we are.
pid_t childPid() {
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold blanks, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

char stateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Holds the process still while it is looked at, so a directory being changed is not
// listed half before and half after a change.
class Frozen {
public:
    explicit Frozen(pid_t pid) : pid_(pid) {
        ::kill(pid_, SIGSTOP);
        for (int i = 0; i < 1000; ++i) {
            const char state = stateOf(pid_);
            if (state == 'T' || state == 't' || state == 'Z' || state == '?') {
                frozen_ = state == 'T' || state == 't';
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    ~Frozen() { ::kill(pid_, SIGCONT); }
    bool frozen() const { return frozen_; }

private:
    pid_t pid_;
    bool frozen_ = false;
};

std::uint64_t residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Plain readdir: this runs while the logger is held still, so it must be quick.
std::size_t countEntries(const fs::path& directory) {
    DIR* stream = ::opendir(directory.c_str());
    if (!stream) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        count += name != "." && name != ".." ? 1 : 0;
    }
    ::closedir(stream);
    return count;
}

// Counts the data reads and keeps the finishing line of a trace written into a pipe, so a
// long run is followed without a trace file of millions of lines.
class TraceCounter {
public:
    explicit TraceCounter(const fs::path& fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open the trace pipe");
        }
        reader_ = std::thread([this] { read(); });
    }
    TraceCounter(const TraceCounter&) = delete;
    TraceCounter& operator=(const TraceCounter&) = delete;
    ~TraceCounter() { finish(); }

    // After the writer has gone: reads what is left and stops.
    void finish() {
        ended_ = true;
        if (reader_.joinable()) {
            reader_.join();
            ::close(fd_);
        }
    }
    std::size_t reads() const { return reads_; }
    const std::string& finiLine() const { return fini_; }

private:
    void read() {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                pending.append(buffer, static_cast<std::size_t>(got));
                std::size_t start = 0;
                for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
                     start = end + 1) {
                    const std::string_view line(pending.data() + start, end - start);
                    if (line.find("\"lumvex_hw_oscilloscope_get_data_raw\"") != line.npos) {
                        ++reads_;
                    } else if (line.find("\"lumvex_hw_fini\"") != line.npos) {
                        fini_ = line;
                    }
                }
                pending.erase(0, start);
            } else if (ended_) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> ended_{false};
    std::atomic<std::size_t> reads_{0};
    std::string fini_;
    std::thread reader_;
};

struct Sample {
    std::size_t cycles;
    std::uint64_t rssKiB;
    std::size_t fds;
};

} // namespace

SoakFigures soak(std::size_t cycles) {
    systest::Workspace workspace;
    systest::Json settings = systest::demoSettings();
    settings["oscilloscope"]["sampler"]["next"]["record_length"] = 64;
    workspace.writeScenarioAndSettings(systest::interruptedAtStart(cycles + 1), settings);
    // Old empty files bring the destination near its limit, so the ring turns from the
    // first cycles on and every later cycle deletes one name.
    const fs::path data = workspace.file("data");
    for (int i = 0; i < 9990; ++i) {
        std::ofstream(data /
                      ("2000-01-01T00-00-00-" + std::to_string(100000000 + i) + "+0000_10001.lsf"));
    }

    const fs::path fifo = workspace.file("trace.pipe");
    TraceCounter trace(fifo);
    systest::RunOptions options;
    options.environment["LUMVEX_HW_TRACE"] = fifo.string();
    // Freed memory kept back by a sanitizer would read as growth.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=0";
    options.timeout = std::chrono::seconds(3600);

    SoakFigures figures;
    std::vector<Sample> samples;
    systest::LoggerProcess logger(workspace, options);
    const pid_t pid = childPid();
    while (logger.running()) {
        const auto lookStart = std::chrono::steady_clock::now();
        {
            const Frozen still(pid);
            if (still.frozen()) {
                const std::size_t done = trace.reads();
                const std::uint64_t rss = residentKiB(pid);
                const std::size_t fds = countEntries("/proc/" + std::to_string(pid) + "/fd");
                samples.push_back({done, rss, fds});
                figures.mostNames = std::max(figures.mostNames, countEntries(data));
            }
        }
        // Held still for at most a fifth of the time.
        const auto held = std::chrono::steady_clock::now() - lookStart;
        std::this_thread::sleep_for(
            std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(60), 4 * held));
    }
    const systest::RunResult result = logger.wait();
    trace.finish();
    figures.cycles = trace.reads();
    figures.finiLine = trace.finiLine();
    figures.seconds = std::chrono::duration<double>(result.elapsed).count();
    figures.crash = crashOf(result);
    figures.exitStatus = result.exited ? result.exitStatus : -1;
    figures.namesAtEnd = countEntries(data);
    figures.mostNames = std::max(figures.mostNames, figures.namesAtEnd);
    figures.samples = samples.size();
    // Early: from 5 % to 25 % of the cycles (start-up is over, the ring turns); late: the
    // second half.
    auto early = [&](const Sample& s) {
        return s.cycles * 20 > figures.cycles && s.cycles * 4 <= figures.cycles;
    };
    auto late = [&](const Sample& s) { return s.cycles * 2 > figures.cycles; };
    std::vector<std::uint64_t> earlyRss;
    for (const Sample& s : samples) {
        if (early(s)) {
            earlyRss.push_back(s.rssKiB);
            figures.fdEarly.add(s.fds);
        }
        if (late(s)) {
            figures.rssLateMaxKiB = std::max(figures.rssLateMaxKiB, s.rssKiB);
            figures.fdLate.add(s.fds);
        }
    }
    if (!earlyRss.empty()) {
        std::sort(earlyRss.begin(), earlyRss.end());
        figures.rssEarlyKiB = earlyRss[earlyRss.size() / 2];
    }
    if (!samples.empty()) {
        figures.rssEndKiB = samples.back().rssKiB;
    }
    return figures;
}

std::vector<std::string> soakFaults(const SoakFigures& f, std::size_t cycles) {
    std::vector<std::string> faults;
    auto expect = [&](bool kept, const std::string& fault) {
        if (!kept) {
            faults.push_back(fault);
        }
    };
    expect(f.crash.empty(), "did not end by itself: " + f.crash);
    expect(f.exitStatus == 0, "exit status " + std::to_string(f.exitStatus));
    expect(f.cycles == cycles, std::to_string(f.cycles) + " cycles made");
    expect(f.mostNames <= 10001 && f.namesAtEnd == 10001,
           "names: most " + std::to_string(f.mostNames) + ", at the end " +
               std::to_string(f.namesAtEnd));
    expect(f.finiLine.find("\"open_handles\":0") != std::string::npos,
           "library at the end: " + f.finiLine);
    expect(f.samples > 20, "looked at only " + std::to_string(f.samples) + " times");
    // Over the last 75 % or more of the cycles: a leak of even a few bytes a cycle, which
    // the allocator rounds up to at least 32, shows as several times this.
    expect(f.rssLateMaxKiB <= f.rssEarlyKiB + allowedGrowthKiB,
           "resident memory grew from " + std::to_string(f.rssEarlyKiB) + " KiB to " +
               std::to_string(f.rssLateMaxKiB) + " KiB");
    // Nothing stays open for good; a store holds up to four files open for a moment (the
    // working file written, the copy's source and target, the copy synced).
    expect(f.fdLate.least <= f.fdEarly.least && f.fdLate.most <= f.fdEarly.least + 4,
           "open descriptors: early " + std::to_string(f.fdEarly.least) + " to " +
               std::to_string(f.fdEarly.most) + ", late " + std::to_string(f.fdLate.least) +
               " to " + std::to_string(f.fdLate.most));
    return faults;
}

std::string describe(const SoakFigures& f) {
    std::ostringstream out;
    out << f.cycles << " cycles in " << f.seconds << " s ("
        << (f.seconds > 0 ? f.cycles / f.seconds : 0) << " a second), looked at " << f.samples
        << " times\n"
        << "  names: most " << f.mostNames << ", at the end " << f.namesAtEnd << "\n"
        << "  resident memory: early " << f.rssEarlyKiB << " KiB, late max " << f.rssLateMaxKiB
        << " KiB, at the end " << f.rssEndKiB << " KiB\n"
        << "  open descriptors: early " << f.fdEarly.least << " to " << f.fdEarly.most << ", late "
        << f.fdLate.least << " to " << f.fdLate.most << "\n"
        << "  library at the end: " << f.finiLine << "\n";
    return out.str();
}

} // namespace quellrec::reliability
