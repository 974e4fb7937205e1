/*
 * Keeps a RIFF file as a tree of chunks that can be edited, and turns it back into bytes, whole or
 * as the spans that changed. A data chunk's bytes are in its own memory, in a range of the tree's
 * source, or in a buffer lent by the caller; writing part of them first brings them into its own
 * memory. Edits update the enclosing lists' sizes at once and note a dirty range or a changed
 * layout. serialize() writes everything, inPlaceWrites() works only while the layout matches the
 * file, and markSynced() must follow once the bytes are in the file.
 */
#include "corelib/riff_tree.h"

#include "corelib/huge_pages.h"
#include "corelib/riff_file.h"
#include "corelib/riff_tree_state.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fcntl.h>

namespace riff {
namespace {

// The size field of a chunk header has 32 bits, and this limit holds for lists as well as for
// data.
constexpr std::uint64_t maxSize = std::numeric_limits<std::uint32_t>::max();

// Chunks start at even offsets: data of 5 bytes take 6 in the file, data of 6 take 6. The chunk's
// own header states the size without the pad, while the enclosing list's size includes it.
std::uint64_t padded(std::uint64_t size) {
    return size + (size & 1);
}

void putWord(std::byte* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::byte>(value >> (8 * i));
    }
}

class VectorSink : public Sink {
public:
    explicit VectorSink(std::vector<std::byte>& out) : out_(out) {}
    void write(std::span<const std::byte> bytes) override {
        // Not insert(): g++ 12 at -O3 warns of an overflow there that cannot happen.
        const std::size_t at = out_.size();
        out_.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<std::ptrdiff_t>(at));
    }

private:
    std::vector<std::byte>& out_;
};

// Holds a copy of `bytes` as a chunk's data. A larger copy gets new storage, the old freed
// first so that the two are never held at once, and a large one asks for huge pages before
// it is first touched.
void holdCopy(std::vector<std::byte>& owned, std::span<const std::byte> bytes) {
    if (bytes.size() > owned.capacity()) {
        // `bytes` must not point into `owned`, whose memory is gone after this line.
        std::vector<std::byte>().swap(owned);
        owned.reserve(bytes.size());
        adviseHugePages(owned.data(), owned.capacity());
    }
    owned.assign(bytes.begin(), bytes.end());
}

} // namespace

// The first character goes into the lowest byte, so that putWord() writes the four in reading
// order: "data" becomes 0x61746164.
Id makeId(std::string_view text) {
    if (text.size() != 4) {
        throw std::invalid_argument("an identifier has four characters: \"" + std::string(text) +
                                    "\"");
    }
    Id id = 0;
    for (int i = 3; i >= 0; --i) {
        id = id << 8 | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    }
    return id;
}

// For messages: bytes that are not printable ASCII show as '?', so different identifiers can give
// the same text.
std::string idText(Id id) {
    std::string text(4, '?');
    for (std::size_t i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(id >> (8 * i));
        if (c >= 0x20 && c < 0x7f) {
            text[i] = static_cast<char>(c);
        }
    }
    return text;
}

// Needs at most 1 MiB of memory however much is copied, and ends the output exactly after `count`
// bytes. FileSink falls back on this for sources that are not files.
void Sink::copy(const Source& source, std::uint64_t offset, std::uint64_t count) {
    std::vector<std::byte> piece(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 20)));
    while (count > 0) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        source.read(offset, std::span(piece.data(), n));
        write(std::span(piece.data(), n));
        offset += n;
        count -= n;
    }
}

// ---- Chunk ----

Chunk::Chunk(TreeState* state, Chunk* parent, Id id, Id groupId)
    : state_(state), parent_(parent), id_(id), groupId_(groupId), size_(isList() ? 4 : 0) {}

Chunk::~Chunk() = default;

bool Chunk::attached() const {
    return !detached_;
}

// Guards the data access of both lists and removed chunks. A removed chunk's data have been
// released, so reading on would give wrong results instead of an error.
void Chunk::requireData() const {
    if (isList()) {
        throw std::logic_error("a list has no data of its own");
    }
    if (!attached()) {
        throw std::logic_error("chunk \"" + idText(id_) + "\" was removed");
    }
}

void Chunk::requireAttachedList() const {
    if (!isList()) {
        throw std::logic_error("chunk \"" + idText(id_) + "\" is not a list");
    }
    if (!attached()) {
        throw std::logic_error("list \"" + idText(groupId_) + "\" was removed");
    }
}

// All ancestors are checked before one of them is changed, so that an overflow leaves every size
// as it was. The chunk's own size is not touched. Callers pass padded sizes, so `delta` is what
// the enclosing lists really gain or lose.
void Chunk::growAncestors(std::int64_t delta) const {
    if (delta > 0) {
        for (const Chunk* list = parent_; list != nullptr; list = list->parent_) {
            if (list->size_ + static_cast<std::uint64_t>(delta) > maxSize) {
                throw std::length_error("the list \"" + idText(list->groupId_) +
                                        "\" would exceed 4 GiB");
            }
        }
    }
    for (Chunk* list = parent_; list != nullptr; list = list->parent_) {
        list->size_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(list->size_) + delta);
    }
}

// Brings lent data or data left in the file into the chunk's own memory, with the contents
// unchanged; data already there are left alone. `capacity` only reserves room, and `size_` must
// still be the old size, since that many bytes are fetched.
void Chunk::takeOwnership(std::uint64_t capacity) {
    if (lent()) {
        std::vector<std::byte> bytes;
        bytes.reserve(std::max(capacity, size_));
        adviseHugePages(bytes.data(), bytes.capacity());
        bytes.assign(lent_.begin(), lent_.end());
        owned_ = std::move(bytes);
        lent_ = {};
        return;
    }
    if (!backed_) {
        return;
    }
    // Room for the final size at once: growing later would hold the data twice.
    std::vector<std::byte> bytes;
    bytes.reserve(std::max(capacity, size_));
    adviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(size_);
    state_->source->read(sourceOffset_, bytes);
    owned_ = std::move(bytes);
    backed_ = false;
}

void Chunk::markDirty(std::uint32_t begin, std::uint32_t end) {
    // Equal ends mean that nothing is dirty. There is one range per chunk, so it also takes in
    // what lies between two writes: bytes 0 to 4 and then 100 to 104 give 0 to 104.
    if (dirtyBegin_ == dirtyEnd_) {
        dirtyBegin_ = begin;
        dirtyEnd_ = end;
    } else {
        dirtyBegin_ = std::min(dirtyBegin_, begin);
        dirtyEnd_ = std::max(dirtyEnd_, end);
    }
}

std::vector<std::byte> Chunk::bytes() const {
    std::vector<std::byte> out(size_);
    read(0, out);
    return out;
}

std::string Chunk::text() const {
    std::vector<std::byte> data = bytes();
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

void Chunk::read(std::uint32_t offset, std::span<std::byte> out) const {
    requireData();
    // Added in 64 bits, so that a large offset cannot wrap round and pass the check.
    if (std::uint64_t{offset} + out.size() > size_) {
        throw std::out_of_range("read beyond the data of \"" + idText(id_) + "\"");
    }
    if (out.empty()) {
        return;
    }
    if (backed_) {
        state_->source->read(sourceOffset_ + offset, out);
    } else {
        std::copy_n(held().begin() + offset, out.size(), out.begin());
    }
}

void Chunk::resize(std::uint32_t size) {
    requireData();
    if (size == size_) {
        return;
    }
    // Comes first because it can throw, and nothing has changed by then. Going from 5 to 6 bytes
    // changes the lists by 0, since both take 6 in the file; from 6 to 7 it adds 2.
    growAncestors(static_cast<std::int64_t>(padded(size)) -
                  static_cast<std::int64_t>(padded(size_)));
    // Data left in the file can be cut short without being read, but growing needs memory. A lent
    // buffer is the caller's and cannot be resized, so its bytes are copied even to shrink.
    if ((backed_ && size > size_) || lent()) {
        takeOwnership(size);
    }
    size_ = size;
    // Still in the file, now with fewer bytes of it in use. The flag stays set even if the chunk
    // grows back, since the bytes cut off then return as zeros.
    if (backed_) {
        state_->layoutChanged = true;
        return;
    }
    owned_.reserve(size);
    owned_.resize(size);
    // A size that returns to its synced value before the flush (a chunk
    // rewritten with another length and back) still allows writing in place,
    // so the whole data count as changed; the flush compares the layout.
    dirtyBegin_ = 0;
    dirtyEnd_ = size;
}

void Chunk::write(std::uint32_t offset, std::span<const std::byte> bytes) {
    requireData();
    if (std::uint64_t{offset} + bytes.size() > size_) {
        throw std::out_of_range("write beyond the data of \"" + idText(id_) + "\"");
    }
    if (bytes.empty()) {
        return;
    }
    // The file changes only when the tree is flushed, so written data are
    // always held in memory until then.
    if ((backed_ || lent()) && bytes.size() == size_) {
        // Replaced as a whole: nothing needs to be read first.
        holdCopy(owned_, bytes);
        backed_ = false;
        lent_ = {};
    } else {
        // Part of the data stays, so the old bytes must be in memory before the new ones are laid
        // over them.
        takeOwnership(size_);
        std::copy(bytes.begin(), bytes.end(), owned_.begin() + offset);
    }
    // The sum fits in 32 bits, as the check above keeps it within `size_`.
    markDirty(offset, offset + static_cast<std::uint32_t>(bytes.size()));
}

// The caller's buffer must stay alive and unchanged until the tree is synced or the chunk gets
// other data, is resized or is removed. Reads and flushes take the bytes from it meanwhile.
void Chunk::lend(std::uint32_t offset, std::span<const std::byte> bytes) {
    requireData();
    // Only a whole, non-empty replacement can be lent, since a chunk's data are in one place at a
    // time; anything else is copied.
    if (offset != 0 || bytes.size() != size_ || bytes.empty()) {
        write(offset, bytes);
        return;
    }
    // No copy of its own while the tree reads the caller's: a measurement's samples are then
    // held once, in the caller's buffer, not twice.
    std::vector<std::byte>().swap(owned_);
    backed_ = false;
    lent_ = bytes;
    markDirty(0, static_cast<std::uint32_t>(size_));
}

void Chunk::assign(std::span<const std::byte> bytes) {
    if (bytes.size() > maxSize) {
        throw std::length_error("a chunk holds less than 4 GiB");
    }
    auto size = static_cast<std::uint32_t>(bytes.size());
    // For data in the file or lent, resize() would fetch the old bytes just to have them
    // overwritten. Data in the chunk's own memory take the path below, which reuses that memory
    // and still allows writing in place if the size comes back to the synced one.
    if (size != size_ && (backed_ || lent())) {
        requireData();
        // Nothing of the old data survives, so it need not be read.
        growAncestors(static_cast<std::int64_t>(padded(size)) -
                      static_cast<std::int64_t>(padded(size_)));
        holdCopy(owned_, bytes);
        backed_ = false;
        lent_ = {};
        size_ = size;
        state_->layoutChanged = true;
        return;
    }
    resize(size);
    write(0, bytes);
}

Chunk* Chunk::child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

// Works only while `index_` is the chunk's place in its list, which append() and remove() keep up.
// The root and a chunk that was itself removed have no next one.
Chunk* Chunk::next() const {
    return parent_ != nullptr ? parent_->child(index_ + 1) : nullptr;
}

// Looks at direct children only and returns the first match; with `listId` that is the first list
// of whatever group.
Chunk* Chunk::find(Id id) const {
    for (const auto& c : children_) {
        if (c->id_ == id) {
            return c.get();
        }
    }
    return nullptr;
}

Chunk* Chunk::findList(Id groupId) const {
    for (const auto& c : children_) {
        if (c->isList() && c->groupId_ == groupId) {
            return c.get();
        }
    }
    return nullptr;
}

Chunk& Chunk::append(std::unique_ptr<Chunk> child) {
    // A chunk of 5 bytes adds 14 to the list: 8 for its header and 6 for the padded data. An empty
    // list adds 12.
    auto delta = static_cast<std::int64_t>(chunkHeaderSize + padded(child->size_));
    if (size_ + static_cast<std::uint64_t>(delta) > maxSize) {
        throw std::length_error("the list \"" + idText(groupId_) + "\" would exceed 4 GiB");
    }
    // The child already has this list as its parent, so the sizes change from here up to the root.
    // It can still throw for a list further up; the child is then freed without having been
    // linked.
    child->growAncestors(delta);
    child->index_ = children_.size();
    children_.push_back(std::move(child));
    state_->layoutChanged = true;
    return *children_.back();
}

Chunk& Chunk::addList(Id groupId) {
    requireAttachedList();
    return append(std::unique_ptr<Chunk>(new Chunk(state_, this, listId, groupId)));
}

Chunk& Chunk::addData(Id id, std::span<const std::byte> bytes) {
    requireAttachedList();
    // The parser takes any chunk with this identifier for a list, so data under it could not be
    // read back.
    if (id == listId) {
        throw std::invalid_argument("a data chunk cannot have the list identifier");
    }
    if (bytes.size() > maxSize) {
        throw std::length_error("a chunk holds less than 4 GiB");
    }
    std::unique_ptr<Chunk> chunk(new Chunk(state_, this, id, 0));
    holdCopy(chunk->owned_, bytes);
    chunk->size_ = bytes.size();
    return append(std::move(chunk));
}

Chunk& Chunk::addText(Id id, std::string_view text) {
    return addData(id, asBytes(text));
}

void Chunk::remove() {
    // Tested before the parent, because a removed chunk has no parent either and would be reported
    // as the root.
    if (!attached()) {
        throw std::logic_error("chunk \"" + idText(id_) + "\" was removed already");
    }
    if (parent_ == nullptr) {
        throw std::logic_error("the root cannot be removed");
    }
    // Must come before `parent_` is cleared, since the way up starts there.
    growAncestors(-static_cast<std::int64_t>(chunkHeaderSize + padded(size_)));
    Chunk* list = parent_;
    // Taken out before the erase, which would otherwise destroy this very chunk while its method
    // runs.
    auto taken = std::move(list->children_[index_]);
    list->children_.erase(list->children_.begin() + static_cast<std::ptrdiff_t>(index_));
    // The later siblings moved up by one; next() and a later remove() find them by these indexes.
    for (std::size_t i = index_; i < list->children_.size(); ++i) {
        list->children_[i]->index_ = i;
    }
    parent_ = nullptr;
    state_->layoutChanged = true;
    // Its data can no longer be reached, so it need not be held.
    state_->releaseData(*taken);
    state_->detach(*taken);
    // Kept rather than freed, so that a reference the caller still holds leads to an exception and
    // not to freed memory.
    state_->removed.push_back(std::move(taken));
}

// The chunks below must be marked too: they keep their parents and would otherwise still accept
// changes.
void TreeState::detach(Chunk& chunk) {
    chunk.detached_ = true;
    for (auto& c : chunk.children_) {
        detach(*c);
    }
}

void TreeState::releaseData(Chunk& chunk) {
    std::vector<std::byte>().swap(chunk.owned_);
    chunk.lent_ = {};
    chunk.backed_ = false;
    for (auto& c : chunk.children_) {
        releaseData(*c);
    }
}

// ---- Tree ----

Tree::Tree(Id groupId) : state_(std::make_unique<TreeState>()) {
    root_.reset(new Chunk(state_.get(), nullptr, listId, groupId));
    state_->root = root_.get();
}

Tree::Tree(std::unique_ptr<TreeState> state, std::unique_ptr<Chunk> root)
    : state_(std::move(state)), root_(std::move(root)) {
    state_->root = root_.get();
}

// Moving is sound because the state and the root are held by pointer: the chunks' pointers to them
// do not change.
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

std::uint64_t Tree::fileSize() const {
    return chunkHeaderSize + padded(root_->size_);
}

namespace {

void serializeChunk(const Chunk& chunk, const TreeState& state, Sink& sink) {
    std::array<std::byte, listHeaderSize> header{};
    putWord(header.data(), chunk.id());
    putWord(header.data() + 4, chunk.size());
    if (chunk.isList()) {
        putWord(header.data() + 8, chunk.groupId());
        sink.write(header);
        // The headers take the sizes from the tree, which must therefore already be right here;
        // nothing is summed up while writing.
        for (const Chunk* c = chunk.child(0); c != nullptr; c = c->next()) {
            serializeChunk(*c, state, sink);
        }
        return;
    }
    sink.write(std::span(header.data(), chunkHeaderSize));
    state.writeData(chunk, sink);
    if (chunk.size() % 2 != 0) {
        std::array<std::byte, 1> pad{};
        sink.write(pad);
    }
}

} // namespace

void TreeState::writeData(const Chunk& chunk, Sink& sink) const {
    if (chunk.backed_) {
        // Handed to the sink as a range, so that a FileSink can let the kernel copy it from file
        // to file.
        sink.copy(*source, chunk.sourceOffset_, chunk.size_);
    } else if (!chunk.held().empty()) {
        sink.write(chunk.held());
    }
}

void Tree::serialize(Sink& sink) const {
    serializeChunk(*root_, *state_, sink);
}

std::vector<std::byte> Tree::serialize() const {
    std::vector<std::byte> out;
    out.reserve(static_cast<std::size_t>(fileSize()));
    VectorSink sink(out);
    serialize(sink);
    return out;
}

void Tree::writeFile(const std::filesystem::path& path) const {
    FileDescriptor fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    FileSink sink(fd.get());
    serialize(sink);
    sink.finish();
}

// No value means that the file must be written anew; an empty list means that it already holds the
// tree. The ranges point into the chunks' data and are valid only until those change.
std::optional<std::vector<ChangedRange>> Tree::changedRanges() const {
    if (state_->layoutChanged) {
        return std::nullopt;
    }
    std::vector<ChangedRange> ranges;
    if (!state_->collectChanges(*root_, 0, ranges)) {
        return std::nullopt;
    }
    // The layout is the file's, so the pads are still where they were read.
    static constexpr std::array<std::byte, 1> zero{};
    for (std::uint64_t offset : state_->strayPads) {
        ranges.push_back({offset, zero});
    }
    return ranges;
}

// Stops at the first chunk out of place. `out` may then hold some ranges already, which the caller
// must discard.
bool TreeState::collectChanges(const Chunk& chunk, std::uint64_t offset,
                               std::vector<ChangedRange>& out) const {
    // In place only where every chunk still has the offset and size it has on disk.
    if (chunk.syncedOffset_ != offset || chunk.size_ != chunk.syncedSize_) {
        return false;
    }
    if (chunk.dirtyEnd_ > chunk.dirtyBegin_) {
        // Written bytes are always held in memory.
        out.push_back(
            {offset + chunkHeaderSize + chunk.dirtyBegin_,
             chunk.held().subspan(chunk.dirtyBegin_, chunk.dirtyEnd_ - chunk.dirtyBegin_)});
    }
    // Where each child would start if the tree were written now: a first child of 5 bytes at 12
    // puts the second at 12 + 8 + 6 = 26.
    std::uint64_t childOffset = offset + listHeaderSize;
    for (const auto& c : chunk.children_) {
        if (!collectChanges(*c, childOffset, out)) {
            return false;
        }
        childOffset += chunkHeaderSize + padded(c->size_);
    }
    return true;
}

// Gathers the pieces of a file, in file order and without gaps, into spans:
// a span starts at a changed piece and takes in unchanged pieces only while a
// changed one follows within the gap allowed. The spans and headers of `out`
// are used again; finish() ends the last span.
class SpanBuilder {
public:
    SpanBuilder(std::uint64_t maxGap, InPlaceWrites& out) : maxGap_(maxGap), out_(out) {
        out_.headers.clear();
    }

    // With a gap of 16 allowed, 4 changed bytes at 100, 10 unchanged and 2 changed give one span
    // of 16 bytes at 100. If 20 unchanged bytes follow, they exceed the gap and the span ends at
    // 116.
    void add(std::uint64_t offset, std::span<const std::byte> bytes, bool changed) {
        if (bytes.empty()) {
            return;
        }
        if (changed) {
            if (!open_) {
                openSpan(offset);
            }
            pieces().push_back(bytes);
            // Remembers how many pieces to keep if no further change comes near enough.
            changedEnd_ = pieces().size();
            gapSize_ = 0;
        } else if (open_) {
            // The gap is summed over several pieces, such as the end of one chunk's data, a pad
            // and the next header.
            if (gapSize_ + bytes.size() > maxGap_) {
                close();
            } else {
                // Kept only if a changed piece follows (close() drops it).
                pieces().push_back(bytes);
                gapSize_ += bytes.size();
            }
        }
    }
    // Bytes that are not in memory: no span reaches across them.
    void close() {
        if (open_) {
            // Cuts off the unchanged pieces taken in since the last change, so that a span ends
            // with a changed byte.
            pieces().resize(changedEnd_);
        }
        open_ = false;
        gapSize_ = 0;
    }
    void finish() {
        close();
        // Drops spans left over from an earlier, longer use of the same object.
        out_.spans.resize(spanCount_);
    }
    // The bytes are stored in `out_`, as the span returned and later the write refer to them; they
    // last until its headers are cleared.
    std::span<const std::byte> header(Id id, std::uint32_t size, std::optional<Id> group) {
        auto& bytes = out_.headers.emplace_back();
        putWord(bytes.data(), id);
        putWord(bytes.data() + 4, size);
        if (!group) {
            return std::span(bytes.data(), chunkHeaderSize);
        }
        putWord(bytes.data() + 8, *group);
        return bytes;
    }

private:
    std::vector<std::span<const std::byte>>& pieces() { return out_.spans[spanCount_ - 1].pieces; }
    void openSpan(std::uint64_t offset) {
        // A span from an earlier use is taken again with its memory; a new one is added only when
        // none is left.
        if (spanCount_ == out_.spans.size()) {
            out_.spans.emplace_back();
        }
        WriteSpan& span = out_.spans[spanCount_++];
        span.fileOffset = offset;
        span.pieces.clear();
        open_ = true;
    }

    std::uint64_t maxGap_;
    InPlaceWrites& out_;
    std::size_t spanCount_ = 0;
    bool open_ = false;
    // The pieces of the open span up to its last changed one, and the unchanged bytes since.
    std::size_t changedEnd_ = 0;
    std::uint64_t gapSize_ = 0;
};

std::optional<InPlaceWrites> Tree::inPlaceWrites(std::uint64_t maxGap) const {
    InPlaceWrites writes;
    if (!inPlaceWrites(maxGap, writes)) {
        return std::nullopt;
    }
    return writes;
}

// On false, `out` may be partly filled and must not be written. On true, its pieces point into the
// chunks' data and into its own headers, so the tree must stay unchanged until they are written.
bool Tree::inPlaceWrites(std::uint64_t maxGap, InPlaceWrites& out) const {
    if (state_->layoutChanged) {
        return false;
    }
    SpanBuilder builder(maxGap, out);
    std::size_t nextStrayPad = 0;
    if (!state_->collectWrites(*root_, 0, builder, nextStrayPad)) {
        return false;
    }
    builder.finish();
    return true;
}

bool TreeState::collectWrites(const Chunk& chunk, std::uint64_t offset, SpanBuilder& out,
                              std::size_t& nextStrayPad) const {
    if (chunk.syncedOffset_ != offset || chunk.size_ != chunk.syncedSize_) {
        return false;
    }
    if (chunk.isList()) {
        // Headers never count as changed, since identifiers and sizes match the file here. They
        // are added so that a span can run on across them from one chunk's data to the next.
        out.add(offset, out.header(chunk.id_, chunk.size(), chunk.groupId_), false);
        std::uint64_t childOffset = offset + listHeaderSize;
        for (const auto& c : chunk.children_) {
            if (!collectWrites(*c, childOffset, out, nextStrayPad)) {
                return false;
            }
            childOffset += chunkHeaderSize + padded(c->size_);
        }
        return true;
    }
    const std::uint64_t data = offset + chunkHeaderSize;
    out.add(offset, out.header(chunk.id_, chunk.size(), std::nullopt), false);
    if (chunk.backed_) {
        // Never written (written data are held in memory), and not at hand.
        out.close();
    } else {
        const std::span<const std::byte> bytes = chunk.held();
        const std::uint32_t begin = chunk.dirtyBegin_;
        // Splits the data in three: of 100 bytes with 10 to 20 dirty, 10 are unchanged, 10 changed
        // and 80 unchanged. With nothing dirty the middle part is empty and is skipped by add().
        const std::uint32_t end = chunk.dirtyEnd_ > begin ? chunk.dirtyEnd_ : begin;
        out.add(data, bytes.first(begin), false);
        out.add(data + begin, bytes.subspan(begin, end - begin), true);
        out.add(data + end, bytes.subspan(end), false);
    }
    if (chunk.size_ % 2 != 0) {
        static constexpr std::array<std::byte, 1> zero{};
        const std::uint64_t pad = data + chunk.size_;
        // Pads that were not zero when read are written until the first sync.
        const bool stray = nextStrayPad < strayPads.size() && strayPads[nextStrayPad] == pad;
        // One step forward is enough, because the pads are met in the same ascending order in
        // which the parser noted them.
        nextStrayPad += stray ? 1 : 0;
        out.add(pad, zero, stray);
    }
    return true;
}

// Pads that were not zero when read do not count here, although a flush in place would write them.
bool Tree::changed() const {
    std::vector<ChangedRange> ranges;
    return state_->layoutChanged || !state_->collectChanges(*root_, 0, ranges) || !ranges.empty();
}

void Tree::markSynced(std::shared_ptr<Source> source, std::uint32_t inlineLimit) {
    if (source == nullptr) {
        // With no source to read from later, data held in memory must stay there, so the limit is
        // put above every possible size.
        inlineLimit = std::numeric_limits<std::uint32_t>::max();
    }
    // Gives the chunks their offsets in the new source before that source replaces the old one;
    // the two belong together, and nothing may be read in between.
    state_->markSynced(*root_, 0, inlineLimit, source != nullptr);
    state_->source = std::move(source);
    state_->layoutChanged = false;
    state_->strayPads.clear();
}

void TreeState::markSynced(Chunk& chunk, std::uint64_t offset, std::uint32_t inlineLimit,
                           bool toSource) {
    // From here on this offset and size are what the next flush compares with, and nothing counts
    // as dirty.
    chunk.syncedOffset_ = offset;
    chunk.syncedSize_ = chunk.size_;
    chunk.dirtyBegin_ = chunk.dirtyEnd_ = 0;
    if (chunk.lent()) {
        // Given back: from now on the data are read where they were written.
        if (toSource) {
            chunk.lent_ = {};
            chunk.backed_ = true;
        } else {
            // There is no file to read the data from, and the caller may reuse its buffer after
            // this, so they are copied now.
            chunk.takeOwnership(chunk.size_);
        }
    }
    // Large data are dropped from memory, since the source now holds the same bytes at the offset
    // set below.
    if (!chunk.isList() && !chunk.backed_ && chunk.size_ > inlineLimit) {
        std::vector<std::byte>().swap(chunk.owned_);
        chunk.backed_ = true;
    }
    if (chunk.backed_) {
        // Also needed for data that were in the file before: a rewrite can have moved them.
        chunk.sourceOffset_ = offset + chunkHeaderSize;
    }
    std::uint64_t childOffset = offset + listHeaderSize;
    for (auto& c : chunk.children_) {
        markSynced(*c, childOffset, inlineLimit, toSource);
        childOffset += chunkHeaderSize + padded(c->size_);
    }
}

} // namespace riff
