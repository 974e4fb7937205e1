#include "tools/lsf/export/csv_export.h"

#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace quellrec::tools::lsf {

namespace {

// Text collected in a large buffer and handed to the stream in big pieces,
// so that no row pays for a stream call.
class TextBuffer {
public:
    explicit TextBuffer(std::ostream& out) : out_(out), text_(1 << 20) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void put(char c) {
        room(1);
        text_[used_++] = c;
    }
    void put(std::string_view s) {
        if (s.size() > text_.size()) {
            flush();
            out_.write(s.data(), static_cast<std::streamsize>(s.size()));
            return;
        }
        room(s.size());
        std::memcpy(text_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }
    // The shortest decimal text without exponent that reads back as the same
    // double; at most 330 characters for any finite value.
    void put(double value) {
        room(352);
        const auto result = std::to_chars(text_.data() + used_, text_.data() + text_.size(), value,
                                          std::chars_format::fixed);
        used_ = static_cast<std::size_t>(result.ptr - text_.data());
    }
    void flush() {
        out_.write(text_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    // Only for pieces smaller than the buffer.
    void room(std::size_t bytes) {
        if (used_ + bytes > text_.size()) {
            flush();
        }
    }

    std::ostream& out_;
    std::vector<char> text_;
    std::size_t used_ = 0;
};

// Sample index relative to the trigger point, as a wide integer: the counts
// and pre-trigger samples each fit 64 bits, their differences may not.
using Offset = __int128;

} // namespace

void writeCsv(const MeasurementFile& file, std::ostream& out) {
    const std::vector<ChannelMeasurement>& channels = file.channels;
    // A channel not measured with the file keeps its column, empty: its
    // samples are of an earlier measurement.
    if (std::none_of(channels.begin(), channels.end(),
                     [](const ChannelMeasurement& m) { return m.measured; })) {
        if (channels.size() == 1) {
            notMeasuredWithTheFile(file, channels.front());
        }
        throw ToolError(fmt::format("{}: none of its channels was measured with this file (at "
                                    "{}): each holds an earlier measurement (a channel disabled "
                                    "on the instrument keeps its last one)",
                                    file.path, file.time));
    }
    // A record of no samples has a column but no rows, so it takes no part
    // in the rows' times.
    std::vector<const ChannelMeasurement*> measured;
    for (const ChannelMeasurement& m : channels) {
        if (m.measured && m.sampleCount > 0) {
            measured.push_back(&m);
        }
    }
    // Before the first line, so that a value no double holds leaves no part of a table.
    try {
        for (const ChannelMeasurement* m : measured) {
            m->requireValues();
        }
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", file.path, e.what()));
    }
    const ChannelMeasurement& first = measured.empty() ? channels.front() : *measured.front();
    for (const ChannelMeasurement* m : measured) {
        if (m->sampleRate != first.sampleRate) {
            throw ToolError(fmt::format("{}: channel {} is sampled at {} Hz and channel {} at {} "
                                        "Hz, so they have no common time column; export one "
                                        "with --channel N",
                                        file.path, first.channel, first.sampleRate, m->channel,
                                        m->sampleRate));
        }
    }
    // Each record's samples [begin, end), counted from the trigger point.
    std::vector<std::pair<Offset, Offset>> records;
    for (const ChannelMeasurement* m : measured) {
        records.emplace_back(-static_cast<Offset>(m->preTriggerSamples),
                             static_cast<Offset>(m->sampleCount) - m->preTriggerSamples);
    }
    std::sort(records.begin(), records.end());
    // Rows run from the earliest first sample to the latest last one. Records
    // that neither overlap nor touch would fill the gap between them with
    // rows of empty cells only.
    const Offset begin = records.empty() ? 0 : records.front().first;
    Offset end = begin;
    for (const auto& [from, to] : records) {
        if (from > end) {
            throw ToolError(fmt::format("{}: the records of the channels lie apart in time, so "
                                        "they have no common rows; export them one by one with "
                                        "--channel N",
                                        file.path));
        }
        end = std::max(end, to);
    }

    TextBuffer text(out);
    text.put("time_s");
    for (const ChannelMeasurement& m : channels) {
        text.put(fmt::format(",ch{}_V", m.channel));
    }
    text.put('\n');

    constexpr std::size_t block = 4096;
    std::vector<std::vector<double>> values(channels.size(), std::vector<double>(block));
    for (Offset row = begin; row < end; row += block) {
        const auto rows = static_cast<std::size_t>(std::min<Offset>(block, end - row));
        // Each channel's values of these rows that its record holds.
        std::vector<std::pair<std::size_t, std::size_t>> held(channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const ChannelMeasurement& m = channels[c];
            if (!m.measured) {
                continue;
            }
            const Offset from = std::max<Offset>(row + m.preTriggerSamples, 0);
            const Offset to = std::min<Offset>(row + m.preTriggerSamples + rows, m.sampleCount);
            if (from < to) {
                held[c] = {static_cast<std::size_t>(from - row - m.preTriggerSamples),
                           static_cast<std::size_t>(to - from)};
                m.values(static_cast<std::uint64_t>(from),
                         std::span(values[c]).subspan(held[c].first, held[c].second));
            }
        }
        for (std::size_t r = 0; r < rows; ++r) {
            text.put(static_cast<double>(row + static_cast<Offset>(r)) / first.sampleRate);
            for (std::size_t c = 0; c < channels.size(); ++c) {
                text.put(',');
                if (r >= held[c].first && r < held[c].first + held[c].second) {
                    text.put(values[c][r]);
                }
            }
            text.put('\n');
        }
    }
    text.flush();
}

} // namespace quellrec::tools::lsf
