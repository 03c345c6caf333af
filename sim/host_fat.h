// The host computer's FAT driver: the project's FAT library built a second
// time inside the namespace host_fat, so that the bench and the `velorin
// drive` command can use it over disks of their own while the firmware's
// copy (with the firmware's disk callbacks) is linked into the same program.
// The disk callbacks host_fat::disk_read, disk_write, disk_ioctl and
// get_fattime are the host side's (sim/drive_host.cpp): each volume's
// `drive` pointer is a sim_drive_disk_t.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host_fat {
#include "lib/fat/fat.h"
}  // namespace host_fat
