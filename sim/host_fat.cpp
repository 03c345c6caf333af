// The FAT library inside the namespace host_fat (see sim/host_fat.h). The
// library's headers only need these, included here first so that their own
// includes inside the namespace add nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host_fat {
#include "lib/fat/fat_dir.cpp"
#include "lib/fat/fat_entry.cpp"
#include "lib/fat/fat_file.cpp"
#include "lib/fat/fat_mkfs.cpp"
#include "lib/fat/fat_mount.cpp"
#include "lib/fat/fat_name.cpp"
#include "lib/fat/fat_table.cpp"
#include "lib/fat/fat_volume.cpp"
#include "lib/fat/fat_window.cpp"
}  // namespace host_fat
