// Host fixtures for the FAT library: a disk in memory behind the disk
// callbacks (with write protection and failing sectors), image files in a
// scratch directory, and the dosfstools and mtools commands that judge them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lib/fat/fat.h"

struct ram_disk_t {
    std::vector<uint8_t> data;
    bool write_protected = false;
    bool not_ready = false;
    uint32_t sector_size = 512;  // what the disk claims
    std::set<uint32_t> bad_reads;
    std::set<uint32_t> bad_writes;
    long writes_left = -1;  // >= 0: writes fail once this many were done
    uint32_t reads = 0;
    uint32_t writes = 0;

    explicit ram_disk_t(size_t sectors = 0, uint8_t fill = 0) : data(sectors * 512, fill) {}
    uint32_t sectors() const { return (uint32_t)(data.size() / 512); }
};

// A volume record on a disk.
struct volume_t {
    ram_disk_t disk;
    fat_fs_t fs;
    explicit volume_t(size_t sectors = 0, uint8_t part = 0);
    fat_result_t mount();
    fat_result_t mkfs(uint8_t fmt, uint32_t au = 0, uint8_t n_fat = 1);
};

// Writes a whole file (creating it); FR_OK only when every byte went.
fat_result_t write_file(fat_fs_t *fs, const char *path, const std::string &data, uint32_t chunk = 0);
// Reads a whole file into out.
fat_result_t read_file(fat_fs_t *fs, const char *path, std::string *out);
// The names in a directory, sorted.
std::vector<std::string> list_dir(fat_fs_t *fs, const char *path);
// Deterministic contents of a given size.
std::string pattern(size_t size, uint32_t seed);

// A scratch directory for image files, removed at exit.
std::string scratch_dir();
bool save_image(const ram_disk_t &disk, const std::string &path);
bool load_image(ram_disk_t *disk, const std::string &path);
// Runs a shell command; its exit status and what it printed (both streams).
int run(const std::string &cmd, std::string *out = nullptr);
bool have_tool(const char *name);
// Quotes a word for the shell.
std::string sh(const std::string &s);

// Writes a partition table with one partition (type 0x06) from sector
// `start` to the end of the disk.
void put_partition_table(ram_disk_t *disk, uint32_t start);
