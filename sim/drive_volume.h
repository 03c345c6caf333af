// The drive as the host computer's operating system handles it: a block
// cache over the disk (read ahead, written back later) and the FAT driver
// over the cache, with file operations on paths. Writing back sends only
// the changed blocks, file data first, then the FAT, then directories, then
// the boot area, each in ascending runs, and then asks the disk to
// synchronise. A write-protected disk is mounted read-only; a disk whose
// medium changed (or whose protection did) is read afresh.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/host_fat.h"

// A disk of 512-byte blocks. Results are 0 or a negative errno.
struct sim_disk_t {
    virtual ~sim_disk_t() = default;
    virtual int read(uint32_t lba, uint32_t count, uint8_t *buf) = 0;
    virtual int write(uint32_t lba, uint32_t count, const uint8_t *buf) = 0;
    virtual int sync() = 0;
    // 0 when there is no medium.
    virtual uint32_t blocks() = 0;
    virtual bool write_protected() = 0;
    // True once after the medium (or its protection) changed: what the
    // host knew about it is stale.
    virtual bool changed() = 0;
    // A line for the host's transcript.
    virtual void note(const char *what) { (void)what; }
};

struct sim_drive_stat_t {
    bool dir;
    uint32_t size;
    int64_t mtime;  // seconds since 1970
    uint8_t attr;
};

struct sim_drive_entry_t {
    std::string name;
    sim_drive_stat_t st;
};

class sim_drive_volume_t {
public:
    explicit sim_drive_volume_t(sim_disk_t *disk);
    ~sim_drive_volume_t();

    int stat(const std::string &path, sim_drive_stat_t *st);
    int list(const std::string &path, std::vector<sim_drive_entry_t> *out);
    int read(const std::string &path, uint64_t off, uint32_t len, std::string *out);
    int read_all(const std::string &path, std::string *out);
    // Writes at off, growing the file (with zeros) as needed; the file must exist.
    int write(const std::string &path, uint64_t off, const std::string &data);
    // An empty file when none exists; an existing one is left as it is
    // (truncate says whether it is emptied).
    int create(const std::string &path, bool truncate);
    int truncate(const std::string &path, uint64_t len);
    int put(const std::string &path, const std::string &data);
    int remove(const std::string &path);
    int rmdir(const std::string &path);
    int mkdir(const std::string &path);
    int rename(const std::string &from, const std::string &to);
    int statfs(uint64_t *clusters, uint64_t *free_clusters, uint32_t *cluster_bytes, std::string *label);
    // Writes back every changed block and synchronises the disk.
    int sync();
    size_t dirty_blocks() const;
    bool read_only();
    // Forgets the cache and the mount (what a removed medium does).
    void forget();

    // The FAT driver's disk (host_fat's callbacks).
    int cache_read(uint32_t lba, uint32_t count, uint8_t *buf);
    int cache_write(uint32_t lba, uint32_t count, const uint8_t *buf, bool metadata);
    uint32_t disk_blocks();
    bool disk_protected();

private:
    struct block_t {
        std::array<uint8_t, 512> data;
        bool dirty;
        bool metadata;
    };
    int mount();
    int check(host_fat::fat_result_t res);

    sim_disk_t *disk_;
    std::map<uint32_t, block_t> cache_;
    host_fat::fat_fs_t fs_;
    bool mounted_ = false;
    bool protected_ = false;
};

// The errno of a FAT result.
int sim_drive_errno(host_fat::fat_result_t res);
