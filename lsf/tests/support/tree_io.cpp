// Writing and reading test trees through the project's chunk tree model.

#include "corelib/riff_tree.h"
#include "lsf/tests/support/lsf_builder.h"

namespace quellrec::lsf::test {

namespace {

// Recurses depth first and keeps the order of the children. A list passes on its group alone and a
// data chunk its id and bytes, so data set on a list is not written.
void addChildren(riff::Chunk& list, const Chunk& from) {
    for (const auto& child : from.children) {
        if (child.isList()) {
            addChildren(list.addList(riff::makeId(child.group)), child);
        } else {
            list.addData(riff::makeId(child.id), std::as_bytes(std::span(child.data)));
        }
    }
}

// Copies the bytes and descends into lists, so the result does not depend on the lifetime of the
// source tree.
Chunk toChunk(const riff::Chunk& from) {
    Chunk chunk;
    chunk.id = riff::idText(from.id());
    if (from.isList()) {
        chunk.group = riff::idText(from.groupId());
        for (std::size_t i = 0; i < from.childCount(); ++i) {
            chunk.children.push_back(toChunk(*from.child(i)));
        }
    } else {
        const auto bytes = from.bytes();
        chunk.data.resize(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(chunk.data.data(), bytes.data(), bytes.size());
        }
    }
    return chunk;
}

} // namespace

void writeTree(const std::filesystem::path& path, const Chunk& root) {
    if (!root.isList()) {
        throw std::invalid_argument("the root of a file must be a list");
    }
    riff::Tree tree(riff::makeId(root.group));
    // The tree was constructed with the root's group, so only the children remain to be added.
    addChildren(tree.root(), root);
    tree.writeFile(path);
}

Chunk readTree(const std::filesystem::path& path) {
    return toChunk(riff::Tree::readFile(path).root());
}

} // namespace quellrec::lsf::test
