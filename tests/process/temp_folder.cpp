// Linked into every test program. CTest gives each program a temporary folder of its own
// (TMPDIR, see tests/CMakeLists.txt): the application keeps downloaded media and its
// single-instance socket under the temporary folder, and programs running side by side must
// not share them. The folder is made before anything asks for it.

#include <cstdlib>
#include <filesystem>

namespace {

struct TempFolder
{
    TempFolder()
    {
        if (const char *folder = std::getenv("TMPDIR"); folder && *folder) {
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
        }
    }
};

const TempFolder folder;

} // namespace
