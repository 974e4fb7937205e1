#include "tools/lsf/summary/summary.h"

#include "tools/lsf/files/file_io.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <set>

namespace quellrec::tools::lsf {

namespace {

// Values of any instrument are summed as they are. Values beyond 2^400 or
// below 2^-400 in size are summed in units of a power of two near them, so
// that neither they nor their squares overflow or vanish; scaling by a power
// of two is exact, so these sums too are those of the values themselves.
int sumExponent(double largest) {
    if (largest == 0 || (largest > 0x1p-400 && largest < 0x1p400)) {
        return 0;
    }
    // The values then lie below 4 units, and a unit is a normal double.
    return std::clamp(std::ilogb(largest) - 1, -1022, 1022);
}

// Running figures of a channel's values; four sums each, so that the additions
// do not wait for one another. The sums are in units of 2^exponent.
struct Figures {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    std::array<double, 4> sums{};
    std::array<double, 4> squares{};
    std::uint64_t count = 0;
    int exponent = 0;

    void add(std::span<const double> values) {
        double largest = 0;
        for (const double v : values) {
            largest = std::max(largest, std::abs(v));
        }
        const int wanted = sumExponent(largest);
        if (count == 0 || wanted > exponent) {
            // The sums so far in the larger unit; a part that vanishes there is
            // below the rounding of the new values.
            for (std::size_t k = 0; k < 4; ++k) {
                sums[k] = std::ldexp(sums[k], exponent - wanted);
                squares[k] = std::ldexp(squares[k], 2 * (exponent - wanted));
            }
            exponent = wanted;
        }
        if (exponent == 0) {
            addScaled(values, 1);
        } else {
            addScaled(values, std::ldexp(1.0, -exponent));
        }
    }

    double mean() const {
        const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        return std::ldexp(sum / static_cast<double>(count), exponent);
    }
    double rms() const {
        const double sum = (squares[0] + squares[1]) + (squares[2] + squares[3]);
        return std::ldexp(std::sqrt(sum / static_cast<double>(count)), exponent);
    }

private:
    void addScaled(std::span<const double> values, double unit) {
        std::size_t i = 0;
        for (; i + 4 <= values.size(); i += 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                const double v = values[i + k];
                low = std::min(low, v);
                high = std::max(high, v);
                const double scaled = v * unit;
                sums[k] += scaled;
                squares[k] += scaled * scaled;
            }
        }
        for (; i < values.size(); ++i) {
            const double v = values[i];
            low = std::min(low, v);
            high = std::max(high, v);
            const double scaled = v * unit;
            sums[0] += scaled;
            squares[0] += scaled * scaled;
        }
        count += values.size();
    }
};

// Sums of samples in raw steps from raw zero, kept apart for the two sides
// of raw zero since each side has its own step.
struct StepSums {
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();
    std::int64_t above = 0;
    std::int64_t below = 0;
    std::uint64_t aboveSquares = 0;
    std::uint64_t belowSquares = 0;

    // `count` samples of type T from `at`, raw zero a value of T, so that a
    // step stays below 2^16 and its square fits 32 bits. All in integers,
    // exact and free to be reordered: a block of a fixed count lets the
    // compiler work on several samples at once.
    template <class T, std::size_t count>
    void addBlock(const std::uint8_t* at, std::int32_t zero) {
        T raw[count];
        std::memcpy(raw, at, sizeof(raw));
        std::int32_t lo = low, hi = high, up = 0, down = 0;
        std::uint64_t upSquares = 0, downSquares = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t d = static_cast<std::int32_t>(raw[i]) - zero;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            const std::int32_t plus = d > 0 ? d : 0;
            const std::int32_t minus = d - plus;
            up += plus;
            down += minus;
            const auto p = static_cast<std::uint32_t>(plus);
            const auto q = static_cast<std::uint32_t>(-minus);
            upSquares += p * p;
            downSquares += q * q;
        }
        low = lo;
        high = hi;
        above += up;
        below += down;
        aboveSquares += upSquares;
        belowSquares += downSquares;
    }
};

// Samples of up to 16 bits counted in raw steps: exact integer sums, the
// values following once at the end, several times faster than converting
// every sample, and the same figures up to the rounding of the sums. Empty
// where the steps do not rise on both sides (values that do not grow with
// the raw ones), raw zero lies outside the sample type or the squares of
// 2^32 samples and more could overflow: the general way takes those.
template <class T>
std::optional<ChannelSummary> rawStepSummary(const ChannelMeasurement& m) {
    const double up = m.stepUp();
    const double down = m.stepDown();
    if (!(up > 0) || !(down > 0) || m.rawZero < std::numeric_limits<T>::min() ||
        m.rawZero > std::numeric_limits<T>::max() || m.sampleCount >= (1ULL << 32)) {
        return std::nullopt;
    }
    ChannelSummary summary;
    summary.channel = m.channel;
    summary.samples = m.sampleCount;
    if (m.sampleCount == 0) {
        return summary;
    }
    const auto zero = static_cast<std::int32_t>(m.rawZero);
    constexpr std::size_t block = 256;
    StepSums sums;
    const std::uint8_t* at = m.data.data();
    std::uint64_t left = m.sampleCount;
    for (; left >= block; left -= block, at += block * sizeof(T)) {
        sums.addBlock<T, block>(at, zero);
    }
    for (; left > 0; --left, at += sizeof(T)) {
        sums.addBlock<T, 1>(at, zero);
    }
    // As ChannelMeasurement::values converts a sample.
    const auto value = [&](std::int32_t d) {
        const double fromZero = static_cast<double>(d);
        const double v = fromZero * (fromZero >= 0 ? up : down);
        if (!std::isfinite(v)) {
            beyondADouble(m.channel, fmt::format("the value of raw {}", m.rawZero + d));
        }
        return v;
    };
    const auto n = static_cast<double>(m.sampleCount);
    summary.min = value(sums.low);
    summary.max = value(sums.high);
    // The steps in the unit the figures are summed in.
    const int exponent = sumExponent(std::max(std::abs(*summary.min), std::abs(*summary.max)));
    const double unitUp = std::ldexp(up, -exponent);
    const double unitDown = std::ldexp(down, -exponent);
    const double sum =
        static_cast<double>(sums.above) * unitUp + static_cast<double>(sums.below) * unitDown;
    summary.mean = std::clamp(std::ldexp(sum / n, exponent), *summary.min, *summary.max);
    summary.rms =
        std::ldexp(std::sqrt((static_cast<double>(sums.aboveSquares) * unitUp * unitUp +
                              static_cast<double>(sums.belowSquares) * unitDown * unitDown) /
                             n),
                   exponent);
    return summary;
}

std::optional<ChannelSummary> fastSummary(const ChannelMeasurement& m) {
    using Kind = quellrec::lsf::SampleType::Kind;
    const bool isSigned = m.type->kind == Kind::Signed;
    if (m.type->kind == Kind::Real) {
        return std::nullopt;
    }
    switch (m.type->bytesPerSample) {
    case 1:
        // The sample types of one byte are unsigned.
        return isSigned ? std::nullopt : rawStepSummary<std::uint8_t>(m);
    case 2:
        return isSigned ? rawStepSummary<std::int16_t>(m) : rawStepSummary<std::uint16_t>(m);
    default:
        return std::nullopt;
    }
}

} // namespace

ChannelSummary summariseChannel(const ChannelMeasurement& m) {
    if (auto summary = fastSummary(m)) {
        return *summary;
    }
    return summariseValues(m);
}

ChannelSummary summariseValues(const ChannelMeasurement& m) {
    ChannelSummary summary;
    summary.channel = m.channel;
    summary.samples = m.sampleCount;
    std::array<double, 4096> block;
    Figures figures;
    for (std::uint64_t first = 0; first < m.sampleCount; first += block.size()) {
        auto values = std::span(block).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), m.sampleCount - first)));
        m.values(first, values);
        // Real samples that are no number count for nothing.
        const auto end = std::remove_if(values.begin(), values.end(),
                                        [](double v) { return !std::isfinite(v); });
        figures.add(values.first(static_cast<std::size_t>(end - values.begin())));
    }
    if (figures.count > 0) {
        summary.min = figures.low;
        summary.max = figures.high;
        // Rounding may take the mean a little past the values; it stays among them.
        summary.mean = std::clamp(figures.mean(), figures.low, figures.high);
        summary.rms = figures.rms();
    }
    return summary;
}

FileSummary summariseFile(const MeasurementFile& file) {
    FileSummary summary;
    summary.path = file.path;
    summary.time = file.time;
    if (file.time.empty()) {
        throw ToolError(fmt::format("{}: holds no measurement time (\"TIMS\")", file.path));
    }
    const auto at = parseMeasurementTime(file.time);
    if (!at) {
        throw ToolError(fmt::format("{}: the measurement time '{}' {}", file.path, file.time,
                                    measurementTimeFault(file.time)));
    }
    summary.at = *at;
    summary.serial = serialFromFileName(file.path);
    try {
        for (const ChannelMeasurement& m : file.channels) {
            if (!m.measured) {
                ChannelSummary earlier;
                earlier.channel = m.channel;
                earlier.measured = false;
                earlier.channelTime = m.time.value_or("");
                summary.channels.push_back(std::move(earlier));
                continue;
            }
            summary.channels.push_back(summariseChannel(m));
            if (const ChannelSummary& c = summary.channels.back();
                c.rms && !std::isfinite(*c.rms)) {
                beyondADouble(m.channel, "its RMS");
            }
        }
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", file.path, e.what()));
    }
    return summary;
}

std::vector<FileSummary> summariseFiles(const std::vector<std::string>& paths, FileBatch& batch) {
    std::vector<FileSummary> rows;
    // One buffer for all files; only the summaries stay.
    std::vector<std::uint8_t> bytes;
    for (const std::string& path : paths) {
        if (auto row = batch.read([&] {
                readFileInto(path, bytes);
                return summariseFile(readMeasurementsFromBytes(path, bytes));
            })) {
            rows.push_back(std::move(*row));
        }
        batch.advance();
    }
    batch.endProgress();
    sortOldestFirst(
        rows, [](const FileSummary& r) { return r.at.utcNanoseconds; },
        [](const FileSummary& r) { return r.path; });
    return rows;
}

Timeline timelineOf(const std::vector<FileSummary>& rows) {
    Timeline timeline;
    timeline.spanNanoseconds = nanosecondsBetween(rows.front().at, rows.back().at);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TimeSpan gap = nanosecondsBetween(rows[i - 1].at, rows[i].at);
        if (gap > timeline.largestGapNanoseconds) {
            timeline.largestGapNanoseconds = gap;
            timeline.largestGapAfter = i - 1;
        }
    }
    return timeline;
}

std::string durationText(TimeSpan nanoseconds) {
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    if (seconds < 60) {
        return fmt::format("{:.3f} s", seconds);
    }
    const auto whole = static_cast<std::int64_t>(std::floor(seconds));
    if (seconds < 3600) {
        // Tenths, cut rather than rounded so that 59.96 s stays below a minute.
        const double rest = std::floor((seconds - static_cast<double>(whole / 60 * 60)) * 10) / 10;
        return fmt::format("{} min {:04.1f} s", whole / 60, rest);
    }
    if (seconds < 86400) {
        return fmt::format("{} h {:02} min {:02} s", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return fmt::format("{} d {:02} h {:02} min", whole / 86400, whole / 3600 % 24, whole / 60 % 60);
}

namespace {

std::vector<std::uint32_t> channelNumbers(const std::vector<FileSummary>& rows) {
    std::set<std::uint32_t> numbers;
    for (const FileSummary& row : rows) {
        for (const ChannelSummary& c : row.channels) {
            numbers.insert(c.channel);
        }
    }
    return {numbers.begin(), numbers.end()};
}

const ChannelSummary* channelOf(const FileSummary& row, std::uint32_t number) {
    const auto found = std::find_if(row.channels.begin(), row.channels.end(),
                                    [&](const ChannelSummary& c) { return c.channel == number; });
    return found == row.channels.end() ? nullptr : &*found;
}

// The five figures of a channel, each made text by `text` ("" when empty);
// `notMeasured` in the place of the count for a channel not measured with
// the file.
template <class Text>
std::array<std::string, 5> channelCells(const ChannelSummary* c, Text text,
                                        const std::string& notMeasured) {
    if (c == nullptr) {
        return {};
    }
    if (!c->measured) {
        return {notMeasured, text(std::nullopt), text(std::nullopt), text(std::nullopt),
                text(std::nullopt)};
    }
    return {fmt::format("{}", c->samples), text(c->min), text(c->max), text(c->mean), text(c->rms)};
}

constexpr std::array<const char*, 5> figureNames{"samples", "min", "max", "mean", "rms"};

std::string closingLine(const std::vector<FileSummary>& rows, std::size_t skipped) {
    const std::string left =
        skipped == 0 ? "" : fmt::format(" ({} skipped, see the messages above)", skipped);
    if (rows.empty()) {
        return fmt::format("no measurement{}\n", left);
    }
    const Timeline timeline = timelineOf(rows);
    if (rows.size() == 1) {
        return fmt::format("1 file{}, at {}\n", left, rows.front().time);
    }
    return fmt::format(
        "{} files{}, from {} to {}, span {}, largest gap {} (from {} to {})\n", rows.size(), left,
        rows.front().time, rows.back().time, durationText(timeline.spanNanoseconds),
        durationText(timeline.largestGapNanoseconds), rows[timeline.largestGapAfter].time,
        rows[timeline.largestGapAfter + 1].time);
}

} // namespace

void writeSummaryText(const std::vector<FileSummary>& rows, std::size_t skipped,
                      std::ostream& out) {
    const std::vector<std::uint32_t> numbers = channelNumbers(rows);
    std::vector<std::string> header{"time", "serial"};
    for (const std::uint32_t n : numbers) {
        for (const char* figure : figureNames) {
            const bool count = std::string_view(figure) == "samples";
            header.push_back(fmt::format("ch{} {}{}", n, figure, count ? "" : " V"));
        }
    }
    header.push_back("file");
    const auto text = [](const std::optional<double>& v) {
        return v ? fmt::format("{:.6g}", *v) : std::string("-");
    };
    // Made twice, for the widths and then for the lines, so that no table of all rows is kept.
    const auto cellsOf = [&](const FileSummary& row) {
        std::vector<std::string> line{row.time, row.serial.empty() ? "unknown" : row.serial};
        for (const std::uint32_t n : numbers) {
            const ChannelSummary* c = channelOf(row, n);
            for (std::string& cell : channelCells(c, text, "not measured")) {
                line.push_back(c == nullptr ? "-" : std::move(cell));
            }
        }
        line.push_back(row.path);
        return line;
    };
    std::vector<std::size_t> widths(header.size());
    const auto widen = [&](const std::vector<std::string>& line) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    };
    widen(header);
    for (const FileSummary& row : rows) {
        widen(cellsOf(row));
    }
    std::string block;
    const auto write = [&](const std::vector<std::string>& line) {
        auto to = std::back_inserter(block);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Figures to the right, texts to the left; the file name last, unpadded.
            const bool figure = i >= 2 && i + 1 < line.size();
            if (i + 1 == line.size()) {
                fmt::format_to(to, "{}", line[i]);
            } else if (figure) {
                fmt::format_to(to, "{:>{}}  ", line[i], widths[i]);
            } else {
                fmt::format_to(to, "{:<{}}  ", line[i], widths[i]);
            }
        }
        block += '\n';
        if (block.size() > 65536) {
            out << block;
            block.clear();
        }
    };
    write(header);
    for (const FileSummary& row : rows) {
        write(cellsOf(row));
    }
    block += closingLine(rows, skipped);
    out << block;
}

namespace {

// The same text as a field: quoted when it holds a separator, a quote or a
// line break.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + '"';
}

} // namespace

void writeSummaryCsv(const std::vector<FileSummary>& rows, std::ostream& out) {
    const std::vector<std::uint32_t> numbers = channelNumbers(rows);
    std::string result = "file,time,serial";
    auto to = std::back_inserter(result);
    for (const std::uint32_t n : numbers) {
        fmt::format_to(to, ",ch{0}_samples,ch{0}_min_V,ch{0}_max_V,ch{0}_mean_V,ch{0}_rms_V", n);
    }
    result += '\n';
    // The shortest text that reads back as the same number.
    const auto text = [](const std::optional<double>& v) {
        return v ? fmt::format("{}", *v) : std::string();
    };
    for (const FileSummary& row : rows) {
        fmt::format_to(to, "{},{},{}", csvField(row.path), csvField(row.time), row.serial);
        for (const std::uint32_t n : numbers) {
            for (const std::string& cell : channelCells(channelOf(row, n), text, "")) {
                fmt::format_to(to, ",{}", cell);
            }
        }
        result += '\n';
        if (result.size() > 65536) {
            out << result;
            result.clear();
        }
    }
    out << result;
}

Json summaryJson(const std::vector<FileSummary>& rows, std::size_t skipped) {
    Json files = Json::array();
    const auto number = [](const std::optional<double>& v) { return v ? Json(*v) : Json(); };
    for (const FileSummary& row : rows) {
        Json channels = Json::array();
        for (const ChannelSummary& c : row.channels) {
            Json channel = {
                {"channel", c.channel},   {"unit", "V"},
                {"measured", c.measured}, {"samples", c.measured ? Json(c.samples) : Json()},
                {"min", number(c.min)},   {"max", number(c.max)},
                {"mean", number(c.mean)}, {"rms", number(c.rms)}};
            if (!c.measured) {
                channel["channel_time"] = c.channelTime;
            }
            channels.push_back(std::move(channel));
        }
        files.push_back({{"file", row.path},
                         {"time", row.time},
                         {"utc_offset_minutes", row.at.offsetMinutes},
                         {"serial", row.serial.empty() ? Json() : Json(row.serial)},
                         {"channels", std::move(channels)}});
    }
    Json closing = {{"files", rows.size()}, {"skipped", skipped}};
    if (!rows.empty()) {
        const Timeline timeline = timelineOf(rows);
        closing["first"] = rows.front().time;
        closing["last"] = rows.back().time;
        closing["span_s"] = static_cast<double>(timeline.spanNanoseconds) / 1e9;
        if (rows.size() > 1) {
            closing["largest_gap_s"] = static_cast<double>(timeline.largestGapNanoseconds) / 1e9;
            closing["largest_gap_from"] = rows[timeline.largestGapAfter].time;
            closing["largest_gap_to"] = rows[timeline.largestGapAfter + 1].time;
        }
    }
    return {{"measurements", std::move(files)}, {"summary", std::move(closing)}};
}

} // namespace quellrec::tools::lsf
