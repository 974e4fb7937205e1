/*
 * Creates the export's HDF5 objects: the file, its groups, attributes, numeric arrays and the
 * chunk table. The writeAttribute overloads pick a type and a shape and meet in `attribute`, while
 * writeArray and writeChunkTable take their storage from compressedLayout. Types, dataspaces and
 * property lists are owned handles that close when their function is left. The results of creating
 * and writing go through checkedId or checkedStatus, so a failure leaves as Hdf5Error.
 */
#include "tools/lsf/hdf5/hdf5_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quellrec::tools::lsf {

namespace {

// Values per chunk of a dataset: large enough for the compression to work,
// small enough that reading a part of a long record reads little more.
constexpr hsize_t chunkValues = 65536;
constexpr unsigned deflateLevel = 4;

Hdf5Dataspace scalarSpace() {
    return Hdf5Dataspace(checkedId(H5Screate(H5S_SCALAR), "H5Screate"));
}

// Without a maximum (the null pointer) the extent is fixed at `count` and cannot grow later. A
// count of 0 is valid and gives an empty row.
Hdf5Dataspace rowSpace(hsize_t count) {
    return Hdf5Dataspace(checkedId(H5Screate_simple(1, &count, nullptr), "H5Screate_simple"));
}

// A type of variable length: what is written with it are pointers to zero-terminated strings, not
// the characters themselves.
Hdf5Datatype textType() {
    Hdf5Datatype type(checkedId(H5Tcopy(H5T_C_S1), "H5Tcopy"));
    checkedStatus(H5Tset_size(type.get(), H5T_VARIABLE), "H5Tset_size");
    checkedStatus(H5Tset_cset(type.get(), H5T_CSET_UTF8), "H5Tset_cset");
    return type;
}

// `type` describes both the stored value and the one in memory, so nothing is converted. An
// attribute of this name already on the object makes the creation fail, and the name then opens
// the error's text.
void attribute(hid_t object, const char* name, hid_t type, hid_t space, const void* data) {
    const Hdf5Attribute attribute(
        checkedId(H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT), name));
    checkedStatus(H5Awrite(attribute.get(), type, data), name);
}

// Chunked and compressed; the shuffle puts the bytes of equal weight together, which
// makes the slowly changing high bytes of samples compress well.
Hdf5PropertyList compressedLayout(hsize_t count, std::size_t valueSize) {
    Hdf5PropertyList layout(checkedId(H5Pcreate(H5P_DATASET_CREATE), "H5Pcreate"));
    // A dataset of no values has no chunk to hold.
    if (count > 0) {
        // HDF5 refuses a chunk larger than a fixed extent, hence the minimum: 1000 values get one
        // chunk of 1000, while 100000 values get two of 65536, the second partly filled.
        const hsize_t chunk = std::min(count, chunkValues);
        checkedStatus(H5Pset_chunk(layout.get(), 1, &chunk), "H5Pset_chunk");
        // Single bytes have nothing to regroup.
        if (valueSize > 1) {
            checkedStatus(H5Pset_shuffle(layout.get()), "H5Pset_shuffle");
        }
        // Filters run in the order they are set, so deflate must come after the shuffle to gain
        // from it.
        checkedStatus(H5Pset_deflate(layout.get(), deflateLevel), "H5Pset_deflate");
    }
    return layout;
}

} // namespace

Hdf5File createHdf5File(const std::string& path) {
    const Hdf5PropertyList creation(checkedId(H5Pcreate(H5P_FILE_CREATE), "H5Pcreate"));
    // Set on the file, this applies to its root group, where the measurements' groups go. HDF5
    // accepts the index only together with the tracking.
    checkedStatus(
        H5Pset_link_creation_order(creation.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED),
        "H5Pset_link_creation_order");
    const Hdf5PropertyList access(checkedId(H5Pcreate(H5P_FILE_ACCESS), "H5Pcreate"));
    // The creation order needs the 1.8 format; readers of 1.8 and later read the file.
    checkedStatus(H5Pset_libver_bounds(access.get(), H5F_LIBVER_V18, H5F_LIBVER_LATEST),
                  "H5Pset_libver_bounds");
    return Hdf5File(checkedId(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation.get(), access.get()),
                              "cannot create the file"));
}

// HDF5 reads a "/" in the name as a path and refuses a name already present in `parent`; groupName
// sees to both beforehand.
Hdf5Group createGroup(hid_t parent, const std::string& name) {
    return Hdf5Group(
        checkedId(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                  "cannot create the group " + name));
}

void writeAttribute(hid_t object, const char* name, std::string_view text) {
    // A string_view need not end in a zero byte, which HDF5 relies on to find the end of the text.
    const std::string terminated(text);
    const char* pointer = terminated.c_str();
    // For a string of variable length HDF5 expects the address of the pointer. The temporary type
    // and dataspace live until the call returns.
    attribute(object, name, textType().get(), scalarSpace().get(), &pointer);
}

void writeAttribute(hid_t object, const char* name, double value) {
    attribute(object, name, H5T_NATIVE_DOUBLE, scalarSpace().get(), &value);
}

void writeAttribute(hid_t object, const char* name, std::int64_t value) {
    attribute(object, name, H5T_NATIVE_INT64, scalarSpace().get(), &value);
}

void writeAttribute(hid_t object, const char* name, std::uint64_t value) {
    attribute(object, name, H5T_NATIVE_UINT64, scalarSpace().get(), &value);
}

void writeAttribute(hid_t object, const char* name, std::span<const double> values) {
    attribute(object, name, H5T_NATIVE_DOUBLE, rowSpace(values.size()).get(), values.data());
}

void writeAttribute(hid_t object, const char* name, std::span<const std::int64_t> values) {
    attribute(object, name, H5T_NATIVE_INT64, rowSpace(values.size()).get(), values.data());
}

Hdf5Dataset writeArray(hid_t parent, const std::string& name, hid_t type, std::uint64_t count,
                       const void* data) {
    const Hdf5Dataspace space = rowSpace(count);
    const Hdf5PropertyList layout = compressedLayout(count, H5Tget_size(type));
    Hdf5Dataset dataset(checkedId(
        H5Dcreate2(parent, name.c_str(), type, space.get(), H5P_DEFAULT, layout.get(), H5P_DEFAULT),
        "cannot create the dataset " + name));
    // With no values the dataset still exists, with its type and an extent of 0, and `data` is not
    // touched.
    if (count > 0) {
        checkedStatus(H5Dwrite(dataset.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
                      "cannot write the dataset " + name);
    }
    // Returned open, so that the caller can put attributes on it.
    return dataset;
}

// Copies the rows into a plain struct, describes its members to HDF5 as a compound type and writes
// the table in one call. The struct borrows the bytes and the dataset names from `rows`, which
// must stay unchanged until H5Dwrite returns.
void writeChunkTable(hid_t parent, const std::string& name, const std::vector<ChunkRow>& rows) {
    // The rows as the library reads them from memory.
    struct Row {
        std::uint32_t depth;
        char id[4];
        char group[4];
        std::uint32_t size;
        hvl_t data;
        const char* dataset;
    };
    std::vector<Row> table;
    table.reserve(rows.size());
    for (const ChunkRow& row : rows) {
        // The initializers follow the order of Row's members. hvl_t has only a non-const pointer,
        // hence the cast; writing just reads through it.
        Row out{row.depth,
                {},
                {},
                row.size,
                {row.data.size(), const_cast<std::uint8_t*>(row.data.data())},
                row.dataset.c_str()};
        // The number's four bytes, in memory order, become the characters; a group of 0 becomes
        // four zero bytes.
        std::memcpy(out.id, &row.id, 4);
        std::memcpy(out.group, &row.group, 4);
        table.push_back(out);
    }
    // Four characters, padded with zero bytes where a group is none.
    Hdf5Datatype idType(checkedId(H5Tcopy(H5T_C_S1), "H5Tcopy"));
    checkedStatus(H5Tset_size(idType.get(), 4), "H5Tset_size");
    checkedStatus(H5Tset_strpad(idType.get(), H5T_STR_NULLPAD), "H5Tset_strpad");
    const Hdf5Datatype bytesType(checkedId(H5Tvlen_create(H5T_NATIVE_UINT8), "H5Tvlen_create"));
    const Hdf5Datatype nameType = textType();
    // Size and offsets come from the compiler's layout of Row, padding included, so a member added
    // to Row needs its entry in `fields` as well.
    const Hdf5Datatype rowType(checkedId(H5Tcreate(H5T_COMPOUND, sizeof(Row)), "H5Tcreate"));
    const struct {
        const char* name;
        std::size_t offset;
        hid_t type;
    } fields[] = {{"depth", offsetof(Row, depth), H5T_NATIVE_UINT32},
                  {"id", offsetof(Row, id), idType.get()},
                  {"group", offsetof(Row, group), idType.get()},
                  {"size", offsetof(Row, size), H5T_NATIVE_UINT32},
                  {"data", offsetof(Row, data), bytesType.get()},
                  {"dataset", offsetof(Row, dataset), nameType.get()}};
    for (const auto& field : fields) {
        checkedStatus(H5Tinsert(rowType.get(), field.name, field.offset, field.type), "H5Tinsert");
    }
    const Hdf5Dataspace space = rowSpace(table.size());
    // The value size of 1 turns the shuffle off for these mixed rows. Data of variable length lies
    // outside the dataset's chunks, so deflate works on the rows but not on the bytes and names
    // they refer to.
    const Hdf5PropertyList layout = compressedLayout(table.size(), 1);
    const Hdf5Dataset dataset(checkedId(H5Dcreate2(parent, name.c_str(), rowType.get(), space.get(),
                                                   H5P_DEFAULT, layout.get(), H5P_DEFAULT),
                                        "cannot create the dataset " + name));
    checkedStatus(
        H5Dwrite(dataset.get(), rowType.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, table.data()),
        "cannot write the dataset " + name);
}

} // namespace quellrec::tools::lsf
