// Host fixtures for the FAT library.
#include "fat_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// ---- The disk callbacks ------------------------------------------------------

fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    ram_disk_t *d = (ram_disk_t *)drive;
    if (d == nullptr) {
        return RES_PARERR;
    }
    // The whole run is checked before anything is copied, so a refused request leaves buf
    // untouched. On a 600-sector disk, sector 599 ends at byte 307200 and passes, while sector 600
    // is refused.
    for (unsigned i = 0; i < count; i++) {
        if (d->bad_reads.count(sector + i) || (uint64_t)(sector + i + 1) * 512 > d->data.size()) {
            return RES_ERROR;
        }
    }
    memcpy(buf, d->data.data() + (size_t)sector * 512, (size_t)count * 512);
    // Counts requests, not sectors: reading eight sectors in one call adds one.
    d->reads++;
    return RES_OK;
}

fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    ram_disk_t *d = (ram_disk_t *)drive;
    if (d == nullptr) {
        return RES_PARERR;
    }
    // Protection is tested first, so a protected disk answers RES_WRPRT even for a bad or
    // out-of-range sector.
    if (d->write_protected) {
        return RES_WRPRT;
    }
    for (unsigned i = 0; i < count; i++) {
        if (d->bad_writes.count(sector + i) || (uint64_t)(sector + i + 1) * 512 > d->data.size()) {
            return RES_ERROR;
        }
    }
    // The default of -1 skips both tests and sets no limit. With 2, two calls succeed and the
    // third fails; a call refused above for a bad sector does not use up the count.
    if (d->writes_left == 0) {
        return RES_ERROR;
    }
    if (d->writes_left > 0) {
        d->writes_left--;
    }
    memcpy(d->data.data() + (size_t)sector * 512, buf, (size_t)count * 512);
    d->writes++;
    return RES_OK;
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    ram_disk_t *d = (ram_disk_t *)drive;
    if (d == nullptr) {
        return RES_PARERR;
    }
    switch (cmd) {
        case FAT_DISK_SYNC:
            return RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            *(uint32_t *)buf = d->sectors();
            return RES_OK;
        // Only the reported size changes: transfers still use 512 bytes, so a test can claim 4096
        // without altering the contents.
        case FAT_DISK_SECTOR_SIZE:
            *(uint32_t *)buf = d->sector_size;
            return RES_OK;
        case FAT_DISK_BLOCK_SIZE:
            *(uint32_t *)buf = 1;
            return RES_OK;
        case FAT_DISK_INIT:
        case FAT_DISK_STATUS:
            *(uint8_t *)buf = (uint8_t)((d->write_protected ? STA_PROTECT : 0) | (d->not_ready ? STA_NOINIT : 0));
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

// A fixed time stamp: 2016-09-01 16:43:34.
uint32_t get_fattime() {
    return 0x49218571u;
}

// ---- Volumes and files -------------------------------------------------------

volume_t::volume_t(size_t sectors, uint8_t part) : disk(sectors) {
    memset(&fs, 0, sizeof fs);
    // fs points into this same object, so a copied volume_t would still use the disk of the
    // original.
    fs.drive = &disk;
    fs.part = part;
}

fat_result_t volume_t::mount() {
    return f_mount(&fs);
}

fat_result_t volume_t::mkfs(uint8_t fmt, uint32_t au, uint8_t n_fat) {
    fat_mkfs_params_t p = {};
    p.fmt = fmt;
    p.au_size = au;
    p.n_fat = n_fat;
    p.volid = 0x12345678;
    uint8_t work[512];
    fat_result_t res = f_mkfs(&fs, &p, work, sizeof work);
    // A failed format returns its own code and skips the mount; after a good one the volume is
    // ready for use.
    return res != FR_OK ? res : f_mount(&fs);
}

fat_result_t write_file(fat_fs_t *fs, const char *path, const std::string &data, uint32_t chunk) {
    fat_file_t f;
    fat_result_t res = f_open(fs, &f, path, FAT_WRITE | FAT_CREATE_ALWAYS);
    if (res != FR_OK) {
        return res;
    }
    size_t off = 0;
    while (off < data.size()) {
        // A chunk of 0 writes the rest in one call. With 700, 2048 bytes go as 700, 700 and 648.
        uint32_t n = chunk ? (uint32_t)std::min<size_t>(chunk, data.size() - off) : (uint32_t)(data.size() - off);
        uint32_t bw = 0;
        res = f_write(&f, data.data() + off, n, &bw);
        off += bw;
        // A full volume gives FR_OK with a short count, so without the second test the loop would
        // never end.
        if (res != FR_OK || bw < n) {
            break;
        }
    }
    // The file is closed even after a failed write, but the write's error takes precedence over
    // the one from closing.
    fat_result_t cres = f_close(&f);
    if (res == FR_OK && off < data.size()) {
        res = FR_DENIED;
    }
    return res != FR_OK ? res : cres;
}

fat_result_t read_file(fat_fs_t *fs, const char *path, std::string *out) {
    fat_file_t f;
    fat_result_t res = f_open(fs, &f, path, FAT_READ);
    if (res != FR_OK) {
        return res;
    }
    // Sized up front from the file and then cut to what was really read. For an empty file,
    // element 0 is the string's terminator, so the address is still valid.
    out->assign(f_size(&f), 0);
    uint32_t br = 0;
    res = f_read(&f, &(*out)[0], (uint32_t)out->size(), &br);
    out->resize(br);
    f_close(&f);
    return res;
}

std::vector<std::string> list_dir(fat_fs_t *fs, const char *path) {
    std::vector<std::string> names;
    fat_dir_t d;
    if (f_opendir(fs, &d, path) != FR_OK) {
        // FAT forbids '<' in names, so this marker cannot be mistaken for an entry.
        return {"<error>"};
    }
    static fat_info_t info;
    for (;;) {
        if (f_readdir(&d, &info) != FR_OK) {
            names.push_back("<error>");
            break;
        }
        if (info.fname[0] == 0) {
            break;
        }
        names.push_back(info.fname);
    }
    f_closedir(&d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string pattern(size_t size, uint32_t seed) {
    std::string s(size, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30 of the state, since the low bits of such a generator repeat after
        // short periods.
        s[i] = (char)(x >> 23);
    }
    return s;
}

// ---- Files and tools on the host ---------------------------------------------

namespace {
std::string g_scratch;
void remove_scratch() {
    if (!g_scratch.empty()) {
        std::string cmd = "rm -rf " + sh(g_scratch);
        int r = system(cmd.c_str());
        (void)r;
    }
}
}  // namespace

std::string scratch_dir() {
    if (g_scratch.empty()) {
        char tmpl[] = "/tmp/vx-fat-XXXXXX";
        g_scratch = mkdtemp(tmpl);
        // Registered just once, because later calls find g_scratch already set.
        atexit(remove_scratch);
    }
    return g_scratch;
}

bool save_image(const ram_disk_t &disk, const std::string &path) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char *)disk.data.data(), (std::streamsize)disk.data.size());
    return (bool)f;
}

bool load_image(ram_disk_t *disk, const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return false;
    }
    // The disk takes on the file's size, while its flags, limits and counters stay as they were.
    disk->data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

int run(const std::string &cmd, std::string *out) {
    std::string full = "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + cmd + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        text.append(buf, n);
    }
    int st = pclose(p);
    if (out != nullptr) {
        *out = text;
    }
    // A command killed by a signal gives -1, the same as one that could not be started.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool have_tool(const char *name) {
    // The second test is there because /usr/sbin is often not on an ordinary user's path.
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1 || test -x /usr/sbin/" + name;
    return run(cmd) == 0;
}

std::string sh(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

void put_partition_table(ram_disk_t *disk, uint32_t start) {
    uint8_t *b = disk->data.data();
    memset(b, 0, 512);
    uint8_t *pte = b + 446;
    pte[4] = 0x06;
    // start must not exceed the disk's size, or this wraps. On 3769 sectors, a start of 1 leaves
    // 3768.
    uint32_t size = disk->sectors() - start;
    // The field lies at offset 454, not a multiple of four, hence the byte copy. The table is
    // little-endian, so the host must be too.
    memcpy(pte + 8, &start, 4);
    memcpy(pte + 12, &size, 4);
    b[510] = 0x55;
    b[511] = 0xAA;
}
