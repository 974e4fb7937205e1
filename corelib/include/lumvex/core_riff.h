/*
 * The RIFF functions of the instrument maker's core library.
 *
 * Handles are opaque pointer-sized values, 0 meaning none. Chunk handles stay
 * valid while their object is open and are never released one by one.
 * Identifiers hold four characters, the first in the lowest byte.
 * Functions that return int return 0 on success.
 */
#ifndef LUMVEX_CORE_RIFF_H
#define LUMVEX_CORE_RIFF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t lumvex_core_riff_object;
typedef uintptr_t lumvex_core_riff_chunk;

int lumvex_core_riff_open_file(const char* path, int mode, lumvex_core_riff_object* object);
int lumvex_core_riff_open_asset(const char* name, lumvex_core_riff_object* object);
lumvex_core_riff_chunk lumvex_core_riff_object_get_root_chunk(lumvex_core_riff_object object);

/* The child at `index` (0 is the first) of a list, or 0. */
lumvex_core_riff_chunk lumvex_core_riff_chunk_get_child(lumvex_core_riff_chunk list,
                                                        uint32_t index);
lumvex_core_riff_chunk lumvex_core_riff_chunk_get_next(lumvex_core_riff_chunk chunk);
uint32_t lumvex_core_riff_chunk_get_id(lumvex_core_riff_chunk chunk);
uint32_t lumvex_core_riff_chunk_get_group_id(lumvex_core_riff_chunk list);
uint32_t lumvex_core_riff_chunk_get_data_size(lumvex_core_riff_chunk chunk);

/* Copies `count` bytes of the chunk's data, from byte `offset` on. */
int lumvex_core_riff_chunk_get_data(lumvex_core_riff_chunk chunk, void* buffer, uint32_t count,
                                    uint32_t offset);
int lumvex_core_riff_chunk_set_data_size(lumvex_core_riff_chunk chunk, uint32_t count);
/* Replaces `count` bytes of the chunk's data, from byte `offset` on. */
int lumvex_core_riff_chunk_set_data(lumvex_core_riff_chunk chunk, const void* buffer,
                                    uint32_t count, uint32_t offset);
/* Adds a data chunk at the end of the list; returns it, or 0. */
lumvex_core_riff_chunk lumvex_core_riff_chunk_add_data_chunk(lumvex_core_riff_chunk list,
                                                             uint32_t id, const void* buffer,
                                                             uint32_t count);
int lumvex_core_riff_chunk_remove(lumvex_core_riff_chunk chunk);

int lumvex_core_riff_flush(lumvex_core_riff_object object);
int lumvex_core_riff_close(lumvex_core_riff_object object);

#ifdef __cplusplus
}
#endif

#endif
