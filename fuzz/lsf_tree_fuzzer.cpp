// Changes a valid LSF tree as the input bytes say (replace, resize, remove,
// copy or rename chunks, overwrite record words), writes it and loads it as
// the logger does. Reaches the sections' own checks far more often than raw
// bytes, whose sizes rarely add up. LSF_FUZZ_KEEP=PATH keeps the last file
// written, to turn a crash input into a regression file.

#include "fuzz/load_and_use.h"
#include "fuzz/seed_files.h"
#include "lsf/tests/support/lsf_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

namespace lsftest = quellrec::lsf::test;

using lsftest::Chunk;

namespace {

// Hands out the fuzzer's bytes from front to back without ever reading past their end. The bytes
// are not copied, so the buffer must outlive this object.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    std::uint8_t byte() {
        // An exhausted input yields zeros, so a change that has begun can always finish.
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    lsftest::Bytes bytes(std::size_t count) {
        // A request for more than is left gives a shorter result; callers that need an exact count
        // check the size.
        count = std::min(count, size_);
        lsftest::Bytes out(data_, data_ + count);
        data_ += count;
        size_ -= count;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One chunk of the tree with its position in its parent's children. The root has a null parent.
// The pointers lead into the children vectors, so they hold only until one of those changes.
struct Place {
    Chunk* chunk;
    Chunk* parent;
    std::size_t index;
};

// Lists the chunk before its children, depth first, so the root is at index 0 and the list is
// never empty.
void collect(Chunk& chunk, Chunk* parent, std::size_t index, std::vector<Place>& places) {
    places.push_back({&chunk, parent, index});
    for (std::size_t i = 0; i < chunk.children.size(); ++i) {
        collect(chunk.children[i], &chunk, i, places);
    }
}

void change(Chunk& root, Input& input) {
    std::vector<Place> places;
    // Collected anew for each change, because the previous one may have moved or removed chunks.
    collect(root, nullptr, 0, places);
    // With 5 places, a byte of 12 picks index 2. One byte reaches only the first 256 places.
    const Place place = places[input.byte() % places.size()];
    Chunk& chunk = *place.chunk;
    switch (input.byte() % 6) {
    case 0:
        if (!chunk.isList()) {
            chunk.data = input.bytes(input.byte());
        }
        break;
    case 1:
        if (!chunk.isList()) {
            chunk.data.resize(input.byte());
        }
        break;
    case 2:
        // The root has no parent and so cannot be removed. After the erase, chunk no longer refers
        // to the chosen chunk and must not be used.
        if (place.parent != nullptr) {
            place.parent->children.erase(place.parent->children.begin() +
                                         static_cast<std::ptrdiff_t>(place.index));
        }
        break;
    case 3:
        // Copying a list copies everything below it, so repeated copies could grow the tree
        // exponentially. The limit is tested before the copy, which may itself take the tree past
        // 200.
        if (place.parent != nullptr && places.size() < 200) {
            Chunk copy = chunk;
            place.parent->children.push_back(std::move(copy));
        }
        break;
    case 4: {
        const auto id = input.bytes(4);
        // With fewer than four bytes left the name stays as it is. A list changes its group, any
        // other chunk its id.
        if (id.size() == 4) {
            const std::string text(id.begin(), id.end());
            if (chunk.isList()) {
                chunk.group = text;
            } else if (text != "RIFF") {
                chunk.id = text;
            }
        }
        break;
    }
    default: {
        // One 64-bit word, where record masks and values live.
        const std::size_t word = input.byte();
        const auto bytes = input.bytes(8);
        // The whole word must lie inside the data: word 5 covers bytes 40 to 47 and needs at least
        // 48.
        if (!chunk.isList() && (word + 1) * 8 <= chunk.data.size() && bytes.size() == 8) {
            std::memcpy(chunk.data.data() + word * 8, bytes.data(), 8);
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Chunk seed = lsftest::fileRoot(
        lsftest::FileLayout{quellrec::fuzz::seedScope(), quellrec::fuzz::seedGenerator(), {}});
    // Each run changes its own copy of the seed, so the same input always builds the same tree.
    Chunk root = seed;
    Input input(data, size);
    // Each change takes at least one byte, so short inputs stop early; an empty input loads the
    // seed unchanged.
    for (int step = 0; step < 16 && !input.empty(); ++step) {
        change(root, input);
    }
    const std::string& path = quellrec::fuzz::scratchPath();
    try {
        lsftest::writeTree(path, root);
    } catch (const std::exception&) {
        // A tree that cannot be written never reaches the loader, so it is not a finding.
        return 0;
    }
    // Copied before loading, because loadAndUse may abort and nothing after it would run.
    if (const char* keep = std::getenv("LSF_FUZZ_KEEP")) {
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    }
    quellrec::fuzz::loadAndUse(path);
    std::filesystem::remove(path);
    return 0;
}
