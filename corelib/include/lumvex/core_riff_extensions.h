/*
 * Additions of this project's core library to the maker's RIFF functions
 * (core_riff.h). The maker's library does not offer them, so a program that
 * uses them looks them up at run time (dlsym) and does without them where they
 * are missing.
 */
#ifndef LUMVEX_CORE_RIFF_EXTENSIONS_H
#define LUMVEX_CORE_RIFF_EXTENSIONS_H

#include <lumvex/core_riff.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The file that the object's last successful flush left at its opened path
 * (before the first flush: the file opened), as the object holds it open:
 * its descriptor, its size in bytes and its st_mode as the library last saw
 * them. The descriptor stays the object's: the caller must not close it or
 * move its position (read it with functions that take an offset), and it is
 * valid until the next flush or the close, either of which may replace the
 * file. Returns 0, or nonzero when the object has no such file (an object
 * opened in mode 2 on a missing path and not flushed yet, an invalid handle);
 * the outputs are then left unchanged.
 */
int lumvex_core_riff_object_get_file(lumvex_core_riff_object object, int* fd, uint64_t* size,
                                     uint32_t* mode);

/*
 * As lumvex_core_riff_chunk_set_data, with the same arguments and results,
 * except that the caller lends the bytes: where set_data would keep a copy
 * until the next flush, the library may keep `buffer` itself. It does so only
 * for a replacement of the whole data (offset 0, count the data's size); any
 * other replacement is copied as by set_data. The library reads lent bytes only
 * in lumvex_core_riff_flush and in lumvex_core_riff_chunk_get_data of that
 * chunk; it gives them back at the first flush that succeeds (from then on it
 * reads the data from the file), at a later change of the chunk's data, and at
 * the close, which does not read them. Until then the caller keeps them valid
 * and unchanged.
 */
int lumvex_core_riff_chunk_set_data_lent(lumvex_core_riff_chunk chunk, const void* buffer,
                                         uint32_t count, uint32_t offset);

#ifdef __cplusplus
}
#endif

#endif
