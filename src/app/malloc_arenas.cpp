/*
 * Caps glibc's malloc arenas and gives free heap memory back on request; with another C library
 * neither call does anything.
 */
#include "app/malloc_arenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

bool MallocArenas::limit()
{
#if defined(__GLIBC__)
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr)
        return false;
    return mallopt(M_ARENA_MAX, count) == 1;
#else
    return false;
#endif
}

void MallocArenas::trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace qv
