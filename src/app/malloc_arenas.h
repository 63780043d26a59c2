#pragma once

namespace qv {

/**
 * @brief Caps the C library's malloc arenas for the whole process, and hands the free pages
 * they hold back to the system after a burst of short-lived allocations.
 *
 * glibc gives threads arenas of their own, up to eight per core; this program starts a few
 * dozen threads (GStreamer, the network, the QML type loader, the store), and each arena they
 * touch keeps its own free memory. Two arenas hold about 2 MB less once signed in, with no
 * CPU cost measured on the main page or with five held calls. A MALLOC_ARENA_MAX set by
 * whoever starts the program wins.
 */
class MallocArenas
{
public:
    /// Call first thing in main(), before any thread starts. Says whether the cap was set.
    static bool limit();
    /// Returns the arenas' free pages to the system (a few milliseconds). Worth it once after
    /// a page was made: making it frees several megabytes that would otherwise stay resident.
    static void trim();

    static constexpr int count = 2;
};

} // namespace qv
