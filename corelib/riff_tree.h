#pragma once

// The RIFF chunk tree: reading, checking, building and writing files of nested
// lists. A chunk is a 4-byte identifier, a 4-byte little-endian data size, the
// data and one zero pad byte after data of odd size. A list is a chunk with
// identifier "RIFF" whose data is a 4-byte group identifier followed by its
// chunks. A file is one list, the root, and nothing after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace riff {

// Four characters, the first in the lowest byte.
using Id = std::uint32_t;

constexpr Id makeId(const char (&text)[5]) {
    return Id(static_cast<unsigned char>(text[0])) | Id(static_cast<unsigned char>(text[1])) << 8 |
           Id(static_cast<unsigned char>(text[2])) << 16 |
           Id(static_cast<unsigned char>(text[3])) << 24;
}
// Throws std::invalid_argument unless `text` has exactly four characters.
Id makeId(std::string_view text);
// The four characters, with anything unprintable shown as '?'.
std::string idText(Id id);

inline constexpr Id listId = makeId("RIFF");
inline constexpr Id fileGroupId = makeId("LSF ");
// The root counts as the first level.
inline constexpr unsigned maxListDepth = 64;
inline constexpr std::uint32_t chunkHeaderSize = 8;
inline constexpr std::uint32_t listHeaderSize = 12;

// A file or byte sequence that does not hold a valid tree.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the data of chunks that were not copied into memory are kept.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Fills all of `out` from byte `offset` on; throws std::runtime_error otherwise.
    virtual void read(std::uint64_t offset, std::span<std::byte> out) const = 0;
};

// Where a serialized tree goes.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::span<const std::byte> bytes) = 0;
    // Bytes that a chunk still keeps in the source; by default read and written piecewise.
    virtual void copy(const Source& source, std::uint64_t offset, std::uint64_t count);
};

struct TreeState;

// A data chunk or a list. Chunks are made only by their list (or the tree, for
// the root), never move, and stay allocated until their tree is destroyed, so
// references and pointers to them stay valid, also after remove().
class Chunk {
public:
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk();

    Id id() const { return id_; }
    bool isList() const { return id_ == listId; }
    // 0 for data chunks.
    Id groupId() const { return groupId_; }
    // The data size as written in the header; for a list the group identifier
    // and every child with its header and pad.
    std::uint32_t size() const { return static_cast<std::uint32_t>(size_); }
    // Null for the root and for removed chunks.
    Chunk* parent() const { return parent_; }
    // False once the chunk or a list above it has been removed.
    bool attached() const;

    // Data chunks. Every call below throws std::logic_error on a list or a
    // removed chunk, std::out_of_range for bytes beyond the data, and
    // std::length_error when a list would grow beyond the 32-bit size.
    std::vector<std::byte> bytes() const;
    std::string text() const;
    void read(std::uint32_t offset, std::span<std::byte> out) const;
    // New bytes are zero.
    void resize(std::uint32_t size);
    // Replaces bytes within the data; the size stays. Written data are held
    // in memory (the source is only read).
    void write(std::uint32_t offset, std::span<const std::byte> bytes);
    // Makes the data exactly `bytes`.
    void assign(std::span<const std::byte> bytes);
    // As write(), but a replacement of the whole data is not copied: the tree reads `bytes`
    // themselves (they are lent) until it is next in step with a file (markSynced with a
    // source, after which it reads the file), the chunk's data change again, or the tree goes.
    // The caller keeps them valid and unchanged until then.
    void lend(std::uint32_t offset, std::span<const std::byte> bytes);
    // Whether the data are lent bytes now.
    bool lent() const { return !lent_.empty(); }

    // Lists. Adding and removing throw std::logic_error on a data chunk or a
    // removed list; a data chunk cannot have the list identifier.
    std::size_t childCount() const { return children_.size(); }
    // Null past the end.
    Chunk* child(std::size_t index) const;
    // The next chunk of the same list, or null.
    Chunk* next() const;
    // The first child with that identifier, or null.
    Chunk* find(Id id) const;
    // The first child list with that group identifier, or null.
    Chunk* findList(Id groupId) const;
    // New chunks go at the end of the list.
    Chunk& addList(Id groupId);
    Chunk& addData(Id id, std::span<const std::byte> bytes = {});
    Chunk& addText(Id id, std::string_view text);
    // The value's bytes as they lie in memory (little-endian on this host).
    template <class T>
    requires std::is_trivially_copyable_v<T> Chunk& addValue(Id id, const T& value) {
        return addData(id, std::as_bytes(std::span(&value, 1)));
    }
    // Takes the chunk (with everything below it) out of its list. Its data can
    // no longer be read or changed; the root cannot be removed.
    void remove();

private:
    friend class Tree;
    friend class Parser;
    friend struct TreeState;

    Chunk(TreeState* state, Chunk* parent, Id id, Id groupId);
    Chunk& append(std::unique_ptr<Chunk> child);
    void requireData() const;
    void requireAttachedList() const;
    void growAncestors(std::int64_t delta) const;
    // Makes the data the tree's own, in memory, with room for `capacity` bytes.
    void takeOwnership(std::uint64_t capacity);
    void markDirty(std::uint32_t begin, std::uint32_t end);
    // The data held in memory: lent, or the tree's own.
    std::span<const std::byte> held() const {
        return lent() ? lent_ : std::span<const std::byte>(owned_);
    }

    TreeState* state_;
    Chunk* parent_;
    // Set on the chunk and everything below it when it is removed; removed chunks never
    // come back, so this answers attached() without a walk to the root (a measurement's
    // writes ask it some 70 times).
    bool detached_ = false;
    std::size_t index_ = 0;
    Id id_;
    Id groupId_;
    std::uint64_t size_;
    std::vector<std::unique_ptr<Chunk>> children_;
    // Data are either in memory (the tree's own, or lent by the caller) or, for large chunks
    // read from a file, still in the tree's source at sourceOffset_.
    bool backed_ = false;
    std::uint64_t sourceOffset_ = 0;
    std::vector<std::byte> owned_;
    std::span<const std::byte> lent_;
    // Where the header lies in the file the tree was last in step with.
    std::optional<std::uint64_t> syncedOffset_;
    std::uint64_t syncedSize_ = 0;
    std::uint32_t dirtyBegin_ = 0;
    std::uint32_t dirtyEnd_ = 0;
};

// Bytes to write over the file at `fileOffset`; valid until the tree changes.
struct ChangedRange {
    std::uint64_t fileOffset;
    std::span<const std::byte> bytes;
};

// Contiguous bytes to write over the file from `fileOffset` on: the pieces,
// one after the other.
struct WriteSpan {
    std::uint64_t fileOffset;
    std::vector<std::span<const std::byte>> pieces;
};

// What a flush in place writes; the pieces stay valid until the tree changes.
struct InPlaceWrites {
    std::vector<WriteSpan> spans;
    // The header bytes that spans point into.
    std::deque<std::array<std::byte, listHeaderSize>> headers;
};

class Tree {
public:
    // An empty root list.
    explicit Tree(Id groupId = fileGroupId);
    Tree(Tree&&) noexcept;
    Tree& operator=(Tree&&) noexcept;
    ~Tree();

    // Checks the bytes and copies them into a new tree; throws FormatError.
    static Tree parse(std::span<const std::byte> bytes);
    // Reads and checks a whole file into memory; throws FormatError for a bad
    // layout and std::runtime_error when the file cannot be read.
    static Tree readFile(const std::filesystem::path& path);
    // Checks the source's layout; data chunks larger than `inlineLimit` stay in
    // the source, which the tree keeps, the others are copied into memory.
    static Tree load(std::shared_ptr<Source> source, std::uint32_t inlineLimit);

    Chunk& root() { return *root_; }
    const Chunk& root() const { return *root_; }
    // Header, data and pad of the root.
    std::uint64_t fileSize() const;

    std::vector<std::byte> serialize() const;
    void serialize(Sink& sink) const;
    // Replaces the file with the serialized tree (plain truncate and write).
    void writeFile(const std::filesystem::path& path) const;

    // Change tracking for writing a loaded tree back to its file. The ranges to
    // rewrite in place when only data changed since loading or the last
    // markSynced, or nothing when a size, a chunk or the whole layout changed.
    // Until the first markSynced they also put a zero over each pad byte of the
    // loaded bytes that was not zero.
    std::optional<std::vector<ChangedRange>> changedRanges() const;
    // The same changes as spans to write: changed bytes closer together than
    // `maxGap` go into one span with the unchanged bytes between them, as long
    // as those are in memory (headers, pads, data held in memory), so that
    // each span takes one write.
    std::optional<InPlaceWrites> inPlaceWrites(std::uint64_t maxGap) const;
    // The same into `out`, whose storage is used again, so that a flush each cycle
    // allocates nothing once it has run; false where the other gives nothing (`out` then
    // holds nothing of use).
    bool inPlaceWrites(std::uint64_t maxGap, InPlaceWrites& out) const;
    // Whether the tree differs from what was loaded or last synced; pad bytes
    // that were not zero do not count.
    bool changed() const;
    // Records that `source` now holds exactly the serialized tree; chunks whose
    // data are not in memory are read from it from now on, and so are those
    // larger than `inlineLimit`, whose memory is given back.
    void markSynced(std::shared_ptr<Source> source,
                    std::uint32_t inlineLimit = std::numeric_limits<std::uint32_t>::max());

private:
    Tree(std::unique_ptr<TreeState> state, std::unique_ptr<Chunk> root);

    std::unique_ptr<TreeState> state_;
    std::unique_ptr<Chunk> root_;
};

inline std::span<const std::byte> asBytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

} // namespace riff
