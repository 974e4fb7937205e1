// The C functions over the chunk tree. Object handles are RiffFile pointers,
// chunk handles riff::Chunk pointers. No exception leaves a C function.

#include <lumvex/core_riff.h>
#include <lumvex/core_riff_extensions.h>

#include "corelib/fail_seam.h"
#include "corelib/riff_object.h"
#include "corelib/riff_tree.h"

#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace {

using lumvex_core::injectedFailure;
using lumvex_core::RiffFile;

// Results of the int functions.
enum Result : int {
    // Zero has to stay the success value: the public header promises it for the functions that
    // return int.
    ok = 0,
    invalidArgument = 1,
    fileError = 2,
    badLayout = 3,
    tooLarge = 4,
    // Comes only from the seam, so a test can tell a failure it asked for from a real one.
    injected = 5,
};

lumvex_core_riff_chunk handleOf(riff::Chunk* chunk) {
    return reinterpret_cast<lumvex_core_riff_chunk>(chunk);
}

// Null for none and for chunks removed from their tree.
riff::Chunk* chunkOf(lumvex_core_riff_chunk handle) {
    // The handle is dereferenced to ask attached(), so it must come from an object that is still
    // open; only 0 and removed chunks are caught here.
    auto* chunk = reinterpret_cast<riff::Chunk*>(handle);
    return chunk != nullptr && chunk->attached() ? chunk : nullptr;
}

riff::Chunk* dataChunkOf(lumvex_core_riff_chunk handle) {
    riff::Chunk* chunk = chunkOf(handle);
    return chunk != nullptr && !chunk->isList() ? chunk : nullptr;
}

riff::Chunk* listOf(lumvex_core_riff_chunk handle) {
    riff::Chunk* chunk = chunkOf(handle);
    return chunk != nullptr && chunk->isList() ? chunk : nullptr;
}

// Makes no check of its own: each caller rules out 0 first, and the object must not have been
// closed.
RiffFile* objectOf(lumvex_core_riff_object handle) {
    return reinterpret_cast<RiffFile*>(handle);
}

// The data chunk when `count` bytes from `offset` lie within its data and the
// buffer is there to take or give them, else null.
riff::Chunk* dataRangeOf(lumvex_core_riff_chunk handle, const void* buffer, uint32_t count,
                         uint32_t offset) {
    riff::Chunk* chunk = dataChunkOf(handle);
    // The sum is taken in 64 bits so that it cannot wrap: offset 4294967295 with count 2 gives
    // 4294967297, not 1, and is refused. For a chunk of 10 bytes, offset 8 takes count 2 but not
    // 3, and offset 10 still takes count 0, for which the buffer may be null.
    if (chunk == nullptr || (buffer == nullptr && count > 0) ||
        uint64_t{offset} + count > chunk->size()) {
        return nullptr;
    }
    return chunk;
}

// Runs the body and turns whatever it throws into a Result, which keeps exceptions from crossing
// the C boundary. The order of the handlers matters: std::length_error derives from
// std::logic_error, so it has to be caught first or it would come out as invalidArgument instead
// of tooLarge.
template <class F>
int guarded(F&& body) {
    try {
        return body();
    } catch (const riff::FormatError&) {
        return badLayout;
    } catch (const std::length_error&) {
        return tooLarge;
    } catch (const std::bad_alloc&) {
        return tooLarge;
    } catch (const std::logic_error&) {
        return invalidArgument;
    } catch (...) {
        // Everything not named above, std::system_error included, counts as a file error.
        return fileError;
    }
}

// The common course of the functions that work on one chunk: the seam, the
// argument check (`chunk` is null when it failed), the work.
template <class F>
int onChunk(std::string_view function, riff::Chunk* chunk, F&& work) {
    // The seam comes before the argument check, so an injected failure wins over invalidArgument.
    // The caller has already resolved the chunk by then, so the handle is looked at even in a call
    // that is made to fail.
    if (injectedFailure(function)) {
        return injected;
    }
    if (chunk == nullptr) {
        return invalidArgument;
    }
    return guarded([&] {
        work(*chunk);
        return ok;
    });
}

} // namespace

#pragma GCC visibility push(default)

extern "C" {

int lumvex_core_riff_open_file(const char* path, int mode, lumvex_core_riff_object* object) {
    // Cleared before anything can fail, so that the caller finds 0 after every error.
    if (object != nullptr) {
        *object = 0;
    }
    if (injectedFailure(__func__)) {
        return injected;
    }
    // The range check must precede the cast to OpenMode below, which would accept any int.
    if (path == nullptr || object == nullptr || mode < 0 || mode > 2) {
        return invalidArgument;
    }
    return guarded([&] {
        // If the constructor throws, the output stays 0. Otherwise release() passes ownership to
        // the caller, who gives it back through lumvex_core_riff_close.
        auto file = std::make_unique<RiffFile>(path, static_cast<lumvex_core::OpenMode>(mode));
        *object = reinterpret_cast<lumvex_core_riff_object>(file.release());
        return ok;
    });
}

int lumvex_core_riff_open_asset(const char* name, lumvex_core_riff_object* object) {
    if (object != nullptr) {
        *object = 0;
    }
    if (injectedFailure(__func__)) {
        return injected;
    }
    // This library carries no assets.
    return name == nullptr || object == nullptr ? invalidArgument : fileError;
}

lumvex_core_riff_chunk lumvex_core_riff_object_get_root_chunk(lumvex_core_riff_object object) {
    // With no result code to return, an injected failure looks the same as a missing object: 0.
    if (injectedFailure(__func__) || object == 0) {
        return 0;
    }
    return handleOf(&objectOf(object)->root());
}

lumvex_core_riff_chunk lumvex_core_riff_chunk_get_child(lumvex_core_riff_chunk list,
                                                        uint32_t index) {
    // The seam is asked first, so an injected failure leaves the handle untouched; the getters
    // below do the same.
    riff::Chunk* chunk = injectedFailure(__func__) ? nullptr : listOf(list);
    return chunk != nullptr ? handleOf(chunk->child(index)) : 0;
}

lumvex_core_riff_chunk lumvex_core_riff_chunk_get_next(lumvex_core_riff_chunk chunk) {
    riff::Chunk* c = injectedFailure(__func__) ? nullptr : chunkOf(chunk);
    return c != nullptr ? handleOf(c->next()) : 0;
}

uint32_t lumvex_core_riff_chunk_get_id(lumvex_core_riff_chunk chunk) {
    riff::Chunk* c = injectedFailure(__func__) ? nullptr : chunkOf(chunk);
    return c != nullptr ? c->id() : 0;
}

uint32_t lumvex_core_riff_chunk_get_group_id(lumvex_core_riff_chunk list) {
    riff::Chunk* c = injectedFailure(__func__) ? nullptr : listOf(list);
    return c != nullptr ? c->groupId() : 0;
}

// An empty data chunk gives 0 too, as do a list, a removed chunk and an injected failure.
uint32_t lumvex_core_riff_chunk_get_data_size(lumvex_core_riff_chunk chunk) {
    riff::Chunk* c = injectedFailure(__func__) ? nullptr : dataChunkOf(chunk);
    return c != nullptr ? c->size() : 0;
}

int lumvex_core_riff_chunk_get_data(lumvex_core_riff_chunk chunk, void* buffer, uint32_t count,
                                    uint32_t offset) {
    return onChunk(__func__, dataRangeOf(chunk, buffer, count, offset), [&](riff::Chunk& c) {
        c.read(offset, std::span(static_cast<std::byte*>(buffer), count));
    });
}

int lumvex_core_riff_chunk_set_data_size(lumvex_core_riff_chunk chunk, uint32_t count) {
    return onChunk(__func__, dataChunkOf(chunk), [&](riff::Chunk& c) { c.resize(count); });
}

int lumvex_core_riff_chunk_set_data(lumvex_core_riff_chunk chunk, const void* buffer,
                                    uint32_t count, uint32_t offset) {
    return onChunk(__func__, dataRangeOf(chunk, buffer, count, offset), [&](riff::Chunk& c) {
        c.write(offset, std::span(static_cast<const std::byte*>(buffer), count));
    });
}

int lumvex_core_riff_chunk_set_data_lent(lumvex_core_riff_chunk chunk, const void* buffer,
                                         uint32_t count, uint32_t offset) {
    // Takes the same range check as set_data, but lend() may keep the pointer instead of a copy,
    // so the caller's bytes must outlast this call.
    return onChunk(__func__, dataRangeOf(chunk, buffer, count, offset), [&](riff::Chunk& c) {
        c.lend(offset, std::span(static_cast<const std::byte*>(buffer), count));
    });
}

lumvex_core_riff_chunk lumvex_core_riff_chunk_add_data_chunk(lumvex_core_riff_chunk list,
                                                             uint32_t id, const void* buffer,
                                                             uint32_t count) {
    if (injectedFailure(__func__)) {
        return 0;
    }
    riff::Chunk* l = listOf(list);
    // A data chunk carrying the list identifier would be taken for a list when the file is read
    // again, so it is refused.
    if (l == nullptr || id == riff::listId || (buffer == nullptr && count > 0)) {
        return 0;
    }
    riff::Chunk* added = nullptr;
    // The result code is dropped: when addData throws, `added` stays null and the caller gets 0
    // without a reason.
    guarded([&] {
        added = &l->addData(id, std::span(static_cast<const std::byte*>(buffer), count));
        return ok;
    });
    return handleOf(added);
}

int lumvex_core_riff_chunk_remove(lumvex_core_riff_chunk chunk) {
    // A chunk that was already removed comes back null, so removing it twice gives
    // invalidArgument.
    riff::Chunk* c = chunkOf(chunk);
    // The root cannot be removed.
    return onChunk(__func__, c != nullptr && c->parent() != nullptr ? c : nullptr,
                   [](riff::Chunk& removed) { removed.remove(); });
}

int lumvex_core_riff_flush(lumvex_core_riff_object object) {
    if (injectedFailure(__func__)) {
        return injected;
    }
    if (object == 0) {
        return invalidArgument;
    }
    return guarded([&] {
        objectOf(object)->flush();
        return ok;
    });
}

int lumvex_core_riff_object_get_file(lumvex_core_riff_object object, int* fd, uint64_t* size,
                                     uint32_t* mode) {
    if (injectedFailure(__func__)) {
        return injected;
    }
    // Filled in place of the caller's outputs, which stay unchanged unless the call succeeds.
    int openFd = -1;
    std::uint64_t bytes = 0;
    std::uint32_t bits = 0;
    if (object == 0 || fd == nullptr || size == nullptr || mode == nullptr) {
        return invalidArgument;
    }
    if (!objectOf(object)->file(openFd, bytes, bits)) {
        return fileError;
    }
    *fd = openFd;
    *size = bytes;
    *mode = bits;
    return ok;
}

int lumvex_core_riff_close(lumvex_core_riff_object object) {
    // An injected failure still closes: callers cannot retry a close.
    bool fail = injectedFailure(__func__);
    // Here, unlike in the other functions, a 0 handle gives invalidArgument even when a failure
    // was injected.
    if (object == 0) {
        return invalidArgument;
    }
    // Takes back the ownership that open_file released; the object's chunk handles end with it.
    std::unique_ptr<RiffFile> closing(objectOf(object));
    closing.reset();
    return fail ? injected : ok;
}

} // extern "C"

#pragma GCC visibility pop
