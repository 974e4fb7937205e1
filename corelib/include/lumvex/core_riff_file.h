/*
 * An addition of this project's core library to the maker's RIFF functions
 * (core_riff.h): the maker's library does not offer it, so a program that uses
 * it looks it up at run time (dlsym) and does without it where it is missing.
 */
#ifndef LUMVEX_CORE_RIFF_FILE_H
#define LUMVEX_CORE_RIFF_FILE_H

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

#ifdef __cplusplus
}
#endif

#endif
