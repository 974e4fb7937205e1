/*
 * Asks the dynamic linker at run time, so linking never requires the function.
 */
#include "lsf/lent_data.h"

#include <dlfcn.h>

namespace quellrec::lsf {

LentDataFunction findLentDataFunction() {
    return reinterpret_cast<LentDataFunction>(
        ::dlsym(RTLD_DEFAULT, "lumvex_core_riff_chunk_set_data_lent"));
}

} // namespace quellrec::lsf
