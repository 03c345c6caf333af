// Fuzzing target: arbitrary disk images mounted, walked, read and changed
// by the FAT library. The input is the start of a 64 MiB disk; the rest
// reads as zeros, and writes beyond the input are kept aside, so small
// inputs can describe volumes of every FAT type. Any crash, sanitizer
// report or hang is a fault; result codes are free.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/fat/fat.h"

namespace {

constexpr uint32_t DISK_SECTORS = 0x20000;

struct sparse_disk_t {
    std::vector<uint8_t> base;                     // the input, then its changes
    std::map<uint32_t, std::vector<uint8_t>> far;  // changed sectors past the input
};

sparse_disk_t g_disk;

}  // namespace

fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    sparse_disk_t *d = (sparse_disk_t *)drive;
    for (unsigned i = 0; i < count; i++, buf += 512) {
        uint32_t s = sector + i;
        if (s >= DISK_SECTORS) {
            return RES_ERROR;
        }
        size_t off = (size_t)s * 512;
        auto it = d->far.find(s);
        if (it != d->far.end()) {
            memcpy(buf, it->second.data(), 512);
        } else if (off + 512 <= d->base.size()) {
            memcpy(buf, d->base.data() + off, 512);
        } else {
            memset(buf, 0, 512);
            if (off < d->base.size()) {
                memcpy(buf, d->base.data() + off, d->base.size() - off);
            }
        }
    }
    return RES_OK;
}

fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    sparse_disk_t *d = (sparse_disk_t *)drive;
    for (unsigned i = 0; i < count; i++, buf += 512) {
        uint32_t s = sector + i;
        if (s >= DISK_SECTORS) {
            return RES_ERROR;
        }
        size_t off = (size_t)s * 512;
        if (off + 512 <= d->base.size()) {
            memcpy(d->base.data() + off, buf, 512);
        } else {
            d->far[s].assign(buf, buf + 512);
        }
    }
    return RES_OK;
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    (void)drive;
    switch (cmd) {
        case FAT_DISK_SYNC:
            return RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            *(uint32_t *)buf = DISK_SECTORS;
            return RES_OK;
        case FAT_DISK_SECTOR_SIZE:
            *(uint32_t *)buf = 512;
            return RES_OK;
        case FAT_DISK_INIT:
        case FAT_DISK_STATUS:
            *(uint8_t *)buf = 0;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

uint32_t get_fattime() {
    return 0x49218571u;
}

namespace {

fat_info_t g_info;

// Reads a file through plain reads and through the link map.
void read_all(fat_fs_t *fs, const std::string &path) {
    static fat_file_t f;
    if (f_open(fs, &f, path.c_str(), FAT_READ) != FR_OK) {
        return;
    }
    static uint8_t buf[4096];
    uint32_t br, total = 0;
    while (f_read(&f, buf, sizeof buf, &br) == FR_OK && br > 0 && total < (1u << 20)) {
        total += br;
    }
    uint32_t map[32] = {32};
    f.cltbl = map;
    if (f_lseek(&f, FAT_LSEEK_LINKMAP) == FR_OK) {
        for (uint32_t pos : {f_size(&f) / 2, 0u, f_size(&f) - 1, 513u}) {
            if (f_lseek(&f, pos) == FR_OK) {
                f_read(&f, buf, 700, &br);
            }
        }
    }
    f.cltbl = nullptr;
    f_close(&f);
}

void walk(fat_fs_t *fs, const std::string &dir, int depth, int *budget) {
    fat_dir_t d;
    if (depth > 6 || f_opendir(fs, &d, dir.empty() ? "/" : dir.c_str()) != FR_OK) {
        return;
    }
    std::vector<std::pair<std::string, bool>> items;
    while (--*budget > 0 && f_readdir(&d, &g_info) == FR_OK && g_info.fname[0]) {
        items.push_back({g_info.fname, (g_info.fattrib & FAT_ATTR_DIR) != 0});
    }
    f_closedir(&d);
    for (const auto &[name, is_dir] : items) {
        std::string p = dir + "/" + name;
        f_stat(fs, p.c_str(), &g_info);
        if (is_dir) {
            if (f_chdir(fs, p.c_str()) == FR_OK) {
                char cwd[256];
                f_getcwd(fs, cwd, sizeof cwd);
                f_chdir(fs, "/");
            }
            walk(fs, p, depth + 1, budget);
        } else {
            read_all(fs, p);
        }
    }
}

// Changes a mounted volume in the ways the firmware does.
void change(fat_fs_t *fs, const uint8_t *data, size_t size) {
    static fat_file_t f;
    uint8_t sel = size > 3 ? data[3] : 0;
    if (f_open(fs, &f, "/fuzz created file.txt", FAT_WRITE | FAT_CREATE_ALWAYS) == FR_OK) {
        uint32_t bw;
        f_write(&f, data, (uint32_t)(size < 3000 ? size : 3000), &bw);
        f_lseek(&f, 100);
        f_write(&f, "middle", 6, &bw);
        f_close(&f);
    }
    if (f_open(fs, &f, "/code.py", FAT_WRITE | FAT_OPEN_APPEND) == FR_OK) {
        uint32_t bw;
        f_write(&f, "print(1)\n", 9, &bw);
        f_close(&f);
    }
    f_mkdir(fs, "/new dir");
    f_mkdir(fs, "/lib/sub");
    f_rename(fs, "/fuzz created file.txt", "/new dir/moved.txt");
    f_rename(fs, "/lib", "/LIB");
    f_rename(fs, "/new dir", "/lib/new dir");
    f_utime(fs, "/code.py", 0x4921, 0x8571);
    f_setlabel(fs, (sel & 1) ? "FUZZED" : "");
    f_unlink(fs, (sel & 2) ? "/code.py" : "/new dir/moved.txt");
    f_unlink(fs, "/lib");
    uint32_t n;
    f_getfree(fs, &n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_disk.base.assign(data, data + size);
    g_disk.far.clear();
    static fat_fs_t fs;
    memset(&fs, 0, sizeof fs);
    fs.drive = &g_disk;
    fs.part = size > 1 ? data[size - 1] % 3 : 0;  // whole disk, or partition 1 or 2
    if (f_mount(&fs) != FR_OK) {
        return 0;
    }
    int budget = 400;
    walk(&fs, "", 0, &budget);
    char label[FAT_LABEL_BUF];
    uint32_t vsn;
    f_getlabel(&fs, label, &vsn);
    change(&fs, data, size);
    f_unmount(&fs);
    // What the changes left must mount and walk again without harm.
    if (f_mount(&fs) == FR_OK) {
        budget = 400;
        walk(&fs, "", 0, &budget);
        f_unmount(&fs);
    }
    return 0;
}
