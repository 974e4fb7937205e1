/*
 * Copies measurement files into one HDF5 file, each as a group of its own. For each input,
 * readMeasurement loads, checks and names it; MeasurementWriter then turns the result into
 * attributes, one dataset per measured channel and a table of chunks. The names already used go
 * back into readMeasurement, so a clash is found before that file's group is created. Everything
 * is written at the path PartialOutput gives, and commit() is reached only once the HDF5 file is
 * flushed and closed. An HDF5 failure ends the whole run.
 */
#include "tools/lsf/hdf5/hdf5_export.h"

#include "lsf/channel_section.h"
#include "lsf/measurement_chunks.h"
#include "lsf/riff.h"
#include "lsf/riff_layout.h"
#include "lsf/sample_types.h"
#include "lsf/settings_chunks.h"
#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/loaded_file.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/hdf5/hdf5_objects.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <map>
#include <set>
#include <unistd.h>

namespace quellrec::tools::lsf {

using quellrec::lsf::channelNumberChunk;
using quellrec::lsf::ChunkLayout;
namespace ListGroup = quellrec::lsf::ListGroup;
namespace MeasurementChunk = quellrec::lsf::MeasurementChunk;
namespace SettingsChunk = quellrec::lsf::SettingsChunk;
using quellrec::lsf::SampleType;

namespace fs = std::filesystem;

namespace {

// Looked for both in the oscilloscope list, for the group's attributes, and in each measured
// channel's list, for its dataset's.
constexpr std::array recordIds = {SettingsChunk::samplerCurrent, SettingsChunk::samplerNext,
                                  SettingsChunk::triggerCurrent, SettingsChunk::triggerNext};

// Looks at direct children only and passes over lists, whatever their id. The first match wins;
// null when there is none.
const ChunkLayout* firstChild(const ChunkLayout& list, std::uint32_t id) {
    for (const ChunkLayout& child : list.children) {
        if (!child.isList && child.id == id) {
            return &child;
        }
    }
    return nullptr;
}

// The lists of one group, as the logger finds its sections.
std::vector<const ChunkLayout*> lists(const ChunkLayout& parent, std::uint32_t group) {
    // The pointers refer into `parent.children`, so they hold only while that tree stays
    // unchanged.
    std::vector<const ChunkLayout*> found;
    for (const ChunkLayout& child : parent.children) {
        if (child.isList && child.group == group) {
            found.push_back(&child);
        }
    }
    return found;
}

// A file read and checked, ready to be written.
struct Measurement {
    // Name of the HDF5 group, not among those taken when the file was read.
    std::string name;
    MeasurementFile file;
    // The dataOffset values in `layout` are positions in these bytes, so the two must stay
    // together.
    std::vector<std::uint8_t> bytes;
    ChunkLayout layout;
};

// Writes one Measurement into a group it creates under `parent`. It holds references to the
// measurement and uses addresses within its chunk tree as keys, so the measurement must outlive it
// unchanged. write() is for a single call: HDF5 refuses a second attribute or dataset of the same
// name.
class MeasurementWriter {
public:
    MeasurementWriter(const Measurement& m, hid_t parent)
        : m_(m), tree_(m.layout), group_(createGroup(parent, m.name)) {}

    // The channels have to be written before addRows runs: writeChannel fills samplesIn_, from
    // which addRows learns what to leave out of the chunk table.
    void write() {
        const hid_t group = group_.get();
        writeAttribute(group, "time", m_.file.time);
        writeAttribute(group, "serial", serialFromFileName(m_.file.path));
        writeAttribute(group, "file", fs::path(m_.file.path).filename().string());
        // The logger's sections are the first lists of their groups.
        const std::vector<const ChunkLayout*> scopes = lists(tree_, ListGroup::oscilloscope);
        writeRecords(group, *scopes.front());
        // Channel number to channel section. emplace would keep the first of two equal numbers,
        // but readMeasurement has refused such a file already.
        std::map<std::uint32_t, const ChunkLayout*> sources;
        for (const ChunkLayout* source : lists(*scopes.front(), ListGroup::channel)) {
            sources.emplace(word<std::uint32_t>(*firstChild(*source, channelNumberChunk.id)),
                            source);
        }
        // A channel not measured with the file gets no dataset: its earlier
        // samples stay in the chunk table only.
        std::vector<std::int64_t> notMeasured;
        for (const ChannelMeasurement& channel : m_.file.channels) {
            if (channel.measured) {
                writeChannel(channel, *sources.at(channel.channel));
            } else {
                notMeasured.push_back(channel.channel);
            }
        }
        // The attribute exists only when a channel was left out, so readers must expect it to be
        // absent.
        if (!notMeasured.empty()) {
            writeAttribute(group, "channels_not_measured",
                           std::span<const std::int64_t>(notMeasured));
        }
        std::vector<ChunkRow> rows;
        addRows(tree_, 0, rows);
        writeChunkTable(group, "chunks", rows);
    }

private:
    // A view into m_.bytes, not a copy; the rows that carry it are written before the measurement
    // goes away.
    std::span<const std::uint8_t> data(const ChunkLayout& chunk) const {
        return std::span(m_.bytes).subspan(chunk.dataOffset, chunk.size);
    }

    // Copies rather than casts, since a chunk's data need not be aligned for T. The chunk must
    // hold at least sizeof(T) bytes.
    template <class T>
    T word(const ChunkLayout& chunk) const {
        T value;
        std::memcpy(&value, m_.bytes.data() + chunk.dataOffset, sizeof(T));
        return value;
    }

    // The words of each record as the file stores them (a size beyond whole words cut off),
    // signed as its values are.
    void writeRecords(hid_t object, const ChunkLayout& list) const {
        for (const std::uint32_t id : recordIds) {
            if (const ChunkLayout* record = firstChild(list, id)) {
                // A record of 20 bytes gives 20 / 8 = 2 words. The 4 bytes left over are not lost:
                // the chunk table keeps the record's data whole.
                std::vector<std::int64_t> words(record->size / 8);
                std::memcpy(words.data(), m_.bytes.data() + record->dataOffset, words.size() * 8);
                writeAttribute(object, quellrec::lsf::riffIdText(id).c_str(), std::span(words));
            }
        }
    }

    void writeChannel(const ChannelMeasurement& m, const ChunkLayout& source) {
        const std::string name = fmt::format("ch{}", m.channel);
        // writeArray uses this type for the file and for memory alike, so the samples are stored
        // as they are, without conversion to volts.
        const Hdf5Dataset dataset =
            writeArray(group_.get(), name, storedType(*m.type), m.sampleCount, m.data.data());
        const hid_t d = dataset.get();
        // The explicit type picks the overload: a narrower integer converts equally well to double
        // and to both 64-bit integers, which would make the call ambiguous.
        writeAttribute(d, "channel", std::uint64_t{m.channel});
        writeAttribute(d, "units", "V");
        writeAttribute(d, "sample_rate_Hz", m.sampleRate);
        writeAttribute(d, "pre_trigger_samples", m.preTriggerSamples);
        // Left out, not replaced by a default, when the measurement has none; `time` below is
        // treated the same way.
        if (m.resolution) {
            writeAttribute(d, "resolution_bits", *m.resolution);
        }
        const std::array range{m.valueMin, m.valueMax};
        writeAttribute(d, "range_V", std::span<const double>(range));
        writeAttribute(d, "raw_min", m.rawMin);
        writeAttribute(d, "raw_zero", m.rawZero);
        writeAttribute(d, "raw_max", m.rawMax);
        writeAttribute(d, "volts_per_step_up", m.stepUp());
        writeAttribute(d, "volts_per_step_down", m.stepDown());
        if (m.time) {
            writeAttribute(d, "time", *m.time);
        }
        // The channel's own records go on its dataset; those of the oscilloscope list are on the
        // group.
        writeRecords(d, source);
        const ChunkLayout* samples = firstChild(source, MeasurementChunk::data.id);
        // Notes how many leading bytes of the chunk the dataset now holds: 1000 samples of 2 bytes
        // make 2000.
        samplesIn_.emplace(samples, Samples{name, m.sampleCount * m.type->bytesPerSample});
    }

    // The stored types are little-endian on any host. The last arm of each choice takes every
    // width not named before it, so a new width needs an arm of its own.
    static hid_t storedType(const SampleType& type) {
        switch (type.kind) {
        case SampleType::Kind::Real:
            return type.bytesPerSample == 4 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE;
        case SampleType::Kind::Signed:
            return type.bytesPerSample == 1   ? H5T_STD_I8LE
                   : type.bytesPerSample == 2 ? H5T_STD_I16LE
                   : type.bytesPerSample == 4 ? H5T_STD_I32LE
                                              : H5T_STD_I64LE;
        default:
            return type.bytesPerSample == 1   ? H5T_STD_U8LE
                   : type.bytesPerSample == 2 ? H5T_STD_U16LE
                   : type.bytesPerSample == 4 ? H5T_STD_U32LE
                                              : H5T_STD_U64LE;
        }
    }

    // Every chunk in file order; a channel's samples are in its dataset, so their row keeps
    // only the bytes after the last whole sample.
    void addRows(const ChunkLayout& chunk, std::uint32_t depth, std::vector<ChunkRow>& rows) const {
        ChunkRow row{depth, chunk.id, chunk.isList ? chunk.group : 0, chunk.size, {}, {}};
        if (!chunk.isList) {
            // Lists keep an empty `data`; their contents appear as the rows of their children.
            row.data = data(chunk);
            if (const auto samples = samplesIn_.find(&chunk); samples != samplesIn_.end()) {
                // With 2000 bytes in the dataset, a chunk of 2001 bytes keeps its last one here,
                // while the row's size still says 2001.
                row.data = row.data.subspan(samples->second.bytes);
                row.dataset = samples->second.dataset;
            }
        }
        // Added before its children, so that order and depth together describe the tree: a root
        // holding one list of two chunks gives the depths 0, 1, 2, 2.
        rows.push_back(std::move(row));
        for (const ChunkLayout& child : chunk.children) {
            addRows(child, depth + 1, rows);
        }
    }

    struct Samples {
        std::string dataset;
        std::uint64_t bytes;
    };

    const Measurement& m_;
    const ChunkLayout& tree_;
    const Hdf5Group group_;
    // Keyed by the chunk's address in tree_. A channel that was not measured has no entry, which
    // is why its row keeps all its bytes.
    std::map<const ChunkLayout*, Samples> samplesIn_;
};

// The group's name: the measurement time, else the file's name; ToolError when both are taken.
std::string groupName(const MeasurementFile& file, const std::set<std::string>& taken) {
    const std::string stem = fs::path(file.path).stem().string();
    std::string name = file.time.empty() ? stem : file.time;
    // "/" would make a path of groups; "." names the parent.
    std::replace(name.begin(), name.end(), '/', '_');
    if (name == "." || name == "..") {
        name = stem;
    }
    // With "T" taken and the stem "rec7", "T_rec7" is tried next; only if that is taken too is the
    // file refused.
    if (taken.contains(name)) {
        name = fmt::format("{}_{}", name, stem);
    }
    if (taken.contains(name)) {
        throw ToolError(fmt::format("{}: its measurement is exported already, as {}", file.path,
                                    file.time.empty() ? stem : file.time));
    }
    return name;
}

// Finishes before MeasurementWriter creates the group, so a file refused here leaves nothing
// behind in the output.
Measurement readMeasurement(const std::string& path, const std::set<std::string>& taken) {
    LoadedFile loaded(path);
    Measurement m;
    m.file = readMeasurements(loaded);
    // The measurement outlives `loaded` and so keeps the bytes itself; the layout is parsed from
    // this copy.
    m.bytes = loaded.bytes();
    m.layout = quellrec::lsf::parseRiffLayout(m.bytes);
    // Each channel's dataset is named by its number.
    std::set<std::uint32_t> numbers;
    for (const ChunkLayout& scope : m.layout.children) {
        if (scope.isList && scope.group == ListGroup::oscilloscope) {
            for (const ChunkLayout* source : lists(scope, ListGroup::channel)) {
                std::uint32_t number = 0;
                std::memcpy(&number,
                            m.bytes.data() + firstChild(*source, channelNumberChunk.id)->dataOffset,
                            sizeof number);
                // Two sections numbered 3 would both claim the dataset "ch3". Found here, it
                // counts against this input alone; as an HDF5 error while writing it would end the
                // run.
                if (!numbers.insert(number).second) {
                    throw ToolError(
                        fmt::format("{}: two channel sections are numbered {}", path, number));
                }
            }
            // Only the first oscilloscope list is checked, the same one write() takes its channels
            // from.
            break;
        }
    }
    m.name = groupName(m.file, taken);
    return m;
}

} // namespace

void exportHdf5(const std::vector<std::string>& files, const std::string& output, std::ostream& out,
                std::ostream& err, bool errIsTerminal) {
    if (fs::is_directory(output)) {
        throw ToolError(fmt::format("{}: is a directory", output));
    }
    // All inputs are compared with the output before the first is read, so a refusal comes before
    // anything is written.
    for (const std::string& file : files) {
        refuseOutputOverInput(file, output);
    }
    // Declared outside the try block, so that the HDF5 handles inside it are closed, after a
    // failure too, while the library's printing is still off.
    const Hdf5ErrorScope errors;
    PartialOutput partial(output);
    FileBatch batch(err, errIsTerminal, files.size());
    std::set<std::string> names;
    try {
        Hdf5File h5 = createHdf5File(partial.path());
        for (const std::string& file : files) {
            // Only the reading runs inside batch.read; an input it returns nothing for is passed
            // over.
            const auto m = batch.read([&] { return readMeasurement(file, names); });
            if (m) {
                // A fault of the output ends the run.
                MeasurementWriter(*m, h5.get()).write();
                // Added once the group is complete; the size of this set is also the count of
                // measurements reported at the end.
                names.insert(m->name);
            }
            batch.advance();
        }
        // Flushed with a check of its own, because the handle ignores the result of H5Fclose. The
        // file must be closed before commit() below.
        checkedStatus(H5Fflush(h5.get(), H5F_SCOPE_GLOBAL), "cannot flush the file");
        h5.reset();
    } catch (const Hdf5Error& e) {
        batch.endProgress();
        throw ToolError(fmt::format("{}: cannot write it: {}", output, e.what()));
    }
    batch.endProgress();
    // Leaving by exception skips commit(), so a file without measurements does not become the
    // output.
    if (names.empty()) {
        throw ToolError(
            fmt::format("{}: not written, none of the files could be exported", output));
    }
    partial.commit();
    // The size can be asked for only after commit(), when `output` is the new file.
    out << fmt::format("wrote {} ({} measurement{}, {} bytes)\n", output, names.size(),
                       names.size() == 1 ? "" : "s", fs::file_size(output));
    // Last, because it throws when files were skipped; by then the output is in place and
    // reported.
    batch.finish();
}

} // namespace quellrec::tools::lsf
