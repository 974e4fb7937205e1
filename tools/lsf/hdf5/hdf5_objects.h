#pragma once

#include "tools/lsf/hdf5/hdf5_handles.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::tools::lsf {

// The few HDF5 objects the export makes, each call checked (Hdf5Error).

// A new file at `path` (an existing one is replaced) whose groups list their
// members in the order they were made, so that readers show the
// measurements oldest first.
Hdf5File createHdf5File(const std::string& path);
Hdf5Group createGroup(hid_t parent, const std::string& name);

// Attributes: a UTF-8 text, a number, or a row of numbers.
void writeAttribute(hid_t object, const char* name, std::string_view text);
void writeAttribute(hid_t object, const char* name, double value);
void writeAttribute(hid_t object, const char* name, std::int64_t value);
void writeAttribute(hid_t object, const char* name, std::uint64_t value);
void writeAttribute(hid_t object, const char* name, std::span<const double> values);
void writeAttribute(hid_t object, const char* name, std::span<const std::int64_t> values);

// A one-dimensional dataset of `count` values of the stored type `type`,
// read from `data` in that same type; chunked and compressed.
Hdf5Dataset writeArray(hid_t parent, const std::string& name, hid_t type, std::uint64_t count,
                       const void* data);

// One row of the table of a file's chunks: see writeChunkTable.
struct ChunkRow {
    std::uint32_t depth = 0;
    std::uint32_t id = 0;
    std::uint32_t group = 0; // lists only; 0 for data chunks
    std::uint32_t size = 0;
    std::span<const std::uint8_t> data;
    std::string dataset; // where the chunk's samples went, if anywhere
};

// The rows as a compressed dataset of the compound type {depth, id, group,
// size, data, dataset}: id and group as four characters, data as bytes.
void writeChunkTable(hid_t parent, const std::string& name, const std::vector<ChunkRow>& rows);

} // namespace quellrec::tools::lsf
