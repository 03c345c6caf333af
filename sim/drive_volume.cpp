// The host computer's block cache and FAT driver (sim/drive_volume.h).
#include "sim/drive_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace host_fat;

namespace {

// Also the alignment of a fill in cache_read(), so one missing block brings in the up to seven
// neighbours of its group.
constexpr uint32_t READ_AHEAD = 8;   // blocks: the host reads 4 KiB at a time
// Caps the runs that sync() builds: 100 changed blocks in a row go out as one command of 64 and
// one of 36.
constexpr uint32_t MAX_WRITE = 64;   // blocks in one write command (32 KiB)

sim_drive_volume_t *volume_of(void *drive) {
    return static_cast<sim_drive_volume_t *>(drive);
}

sim_drive_stat_t stat_of(const fat_info_t &fno) {
    sim_drive_stat_t st;
    st.dir = (fno.fattrib & FAT_ATTR_DIR) != 0;
    st.size = fno.fsize;
    st.mtime = fat_time_to_unix(fno.fdate, fno.ftime);
    st.attr = fno.fattrib;
    return st;
}

}  // namespace

// ---- The FAT driver's disk callbacks -------------------------------------------

namespace host_fat {

// The driver's reads all pass through the cache, so it sees its own unsynced writes. Whatever
// errno the disk gave becomes RES_ERROR here.
fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    return volume_of(drive)->cache_read(sector, count, buf) == 0 ? RES_OK : RES_ERROR;
}

// Changes only the cache; the disk gets the blocks in sync(). The metadata flag is passed as false
// because cache_write() itself recognises the driver's sector window by its address.
fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    sim_drive_volume_t *v = volume_of(drive);
    if (v->disk_protected()) {
        return RES_WRPRT;
    }
    return v->cache_write(sector, count, buf, false) == 0 ? RES_OK : RES_ERROR;
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    sim_drive_volume_t *v = volume_of(drive);
    switch (cmd) {
        // Answered without doing anything: a driver flush ends in the cache, and the order of the
        // real writes is decided later in sim_drive_volume_t::sync().
        case FAT_DISK_SYNC:
        case FAT_DISK_TRIM:
            return RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            *static_cast<uint32_t *>(buf) = v->disk_blocks();
            return RES_OK;
        case FAT_DISK_SECTOR_SIZE:
            *static_cast<uint32_t *>(buf) = FAT_SECTOR_SIZE;
            return RES_OK;
        case FAT_DISK_BLOCK_SIZE:
            *static_cast<uint32_t *>(buf) = 1;
            return RES_OK;
        // The status byte is built afresh on each request: no blocks means not initialised, and
        // protection adds its own bit, so both can be set at once.
        case FAT_DISK_INIT:
        case FAT_DISK_STATUS:
            *static_cast<uint8_t *>(buf) =
                (uint8_t)((v->disk_blocks() == 0 ? STA_NOINIT : 0) | (v->disk_protected() ? STA_PROTECT : 0));
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

// The computer's own clock stamps what it writes.
uint32_t get_fattime() {
    time_t t = time(nullptr);
    uint16_t fdate = 0, ftime = 0;
    if (fat_time_from_unix((int64_t)t, &fdate, &ftime) != FR_OK) {
        // A fixed stamp for when the clock's time can't be expressed as a FAT date.
        return 0x49218571u;
    }
    // Date in the high half, time in the low half: 0x5A21 and 0x6000 give 0x5A216000.
    return (uint32_t)fdate << 16 | ftime;
}

}  // namespace host_fat

// The general mapping. Some callers know more and override it: FR_DENIED is -EACCES here, but
// write() and truncate() turn it into -ENOSPC once the file is open, and rmdir() into -ENOTEMPTY.
// Results not listed, disk errors among them, become -EIO.
int sim_drive_errno(fat_result_t res) {
    switch (res) {
        case FR_OK:
            return 0;
        case FR_NO_FILE:
        case FR_NO_PATH:
            return -ENOENT;
        case FR_INVALID_NAME:
            return -EINVAL;
        case FR_DENIED:
            return -EACCES;
        case FR_EXIST:
            return -EEXIST;
        case FR_WRITE_PROTECTED:
            return -EROFS;
        case FR_NO_FILESYSTEM:
        case FR_INVALID_DRIVE:
            return -ENODEV;
        case FR_NOT_READY:
            return -ENOMEDIUM;
        case FR_INVALID_PARAMETER:
            return -EINVAL;
        case FR_TOO_MANY_OPEN_FILES:
            return -EMFILE;
        default:
            return -EIO;
    }
}

// The zeroed fs_ matters before the first mount too, since sync() computes the FAT's end from it
// even when nothing is mounted.
sim_drive_volume_t::sim_drive_volume_t(sim_disk_t *disk) : disk_(disk) {
    memset(&fs_, 0, sizeof fs_);
}

// Writes nothing back: changed blocks still in the cache are lost unless sync() ran before.
sim_drive_volume_t::~sim_drive_volume_t() = default;

uint32_t sim_drive_volume_t::disk_blocks() {
    return disk_->blocks();
}

// Gives the state taken at mount time, not the disk's present one.
bool sim_drive_volume_t::disk_protected() {
    return protected_;
}

int sim_drive_volume_t::cache_read(uint32_t lba, uint32_t count, uint8_t *buf) {
    uint32_t total = disk_->blocks();
    // Compares by subtraction because lba + count could wrap: block 0xFFFFFFFF with count 2 would
    // add up to 1 and pass.
    if (lba > total || count > total - lba) {
        return -EIO;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t b = lba + i;
        auto it = cache_.find(b);
        if (it == cache_.end()) {
            // A miss: read the aligned run around it, keeping what the
            // cache already holds (changed blocks above all).
            uint32_t first = b - b % READ_AHEAD;
            // The last group may be cut short by the end of the disk: with 20 blocks in all, a
            // miss on block 18 reads from 16 and gets 4 blocks, not 8.
            uint32_t n = std::min(READ_AHEAD, total - first);
            std::vector<uint8_t> run((size_t)n * 512);
            int err = disk_->read(first, n, run.data());
            if (err != 0) {
                return err;
            }
            for (uint32_t k = 0; k < n; k++) {
                if (cache_.find(first + k) == cache_.end()) {
                    block_t blk;
                    memcpy(blk.data.data(), run.data() + (size_t)k * 512, 512);
                    blk.dirty = false;
                    blk.metadata = false;
                    cache_.emplace(first + k, blk);
                }
            }
            // Always found now, as the run just read includes b.
            it = cache_.find(b);
        }
        memcpy(buf + (size_t)i * 512, it->second.data.data(), 512);
    }
    return 0;
}

int sim_drive_volume_t::cache_write(uint32_t lba, uint32_t count, const uint8_t *buf, bool metadata) {
    uint32_t total = disk_->blocks();
    if (lba > total || count > total - lba) {
        return -EIO;
    }
    for (uint32_t i = 0; i < count; i++) {
        // Creates the entry if it is missing. No read from the disk is needed first, because whole
        // blocks are replaced.
        block_t &blk = cache_[lba + i];
        memcpy(blk.data.data(), buf + (size_t)i * 512, 512);
        blk.dirty = true;
        // The sector window carries the FAT and the directories.
        blk.metadata = metadata || buf + (size_t)i * 512 == fs_.win;
    }
    return 0;
}

void sim_drive_volume_t::forget() {
    // Counted before the cache is cleared, or the note could never report a loss.
    size_t lost = dirty_blocks();
    if (lost > 0) {
        char line[128];
        snprintf(line, sizeof line, "drive: %zu unwritten blocks dropped (the medium changed)", lost);
        disk_->note(line);
    }
    cache_.clear();
    memset(&fs_, 0, sizeof fs_);
    mounted_ = false;
}

// Each operation starts here, directly or through stat(), so a changed medium is noticed before
// stale blocks are used. When the volume is already mounted the call costs only the changed()
// test. A failed mount leaves mounted_ false, and the next operation tries again.
int sim_drive_volume_t::mount() {
    if (disk_->changed()) {
        forget();
    }
    if (mounted_) {
        return 0;
    }
    if (disk_->blocks() == 0) {
        return -ENOMEDIUM;
    }
    // Must come before f_mount(): the driver's status request and its writes look at this flag
    // through the callbacks.
    protected_ = disk_->write_protected();
    memset(&fs_, 0, sizeof fs_);
    fs_.drive = this;
    fs_.part = 0;
    fat_result_t res = f_mount(&fs_);
    if (res != FR_OK) {
        return sim_drive_errno(res);
    }
    mounted_ = true;
    char line[128];
    snprintf(line, sizeof line, "drive: mounted FAT%d volume%s", fs_.fs_type == FAT_TYPE_FAT12 ? 12
                                                                   : fs_.fs_type == FAT_TYPE_FAT16 ? 16 : 32,
             protected_ ? " read-only (write-protected)" : "");
    disk_->note(line);
    return 0;
}

// Mounts first because protected_ is only taken there. False can therefore also mean that there is
// no usable volume.
bool sim_drive_volume_t::read_only() {
    return mount() == 0 && protected_;
}

// Turns a driver result into an errno, and on a disk error drops the cache and the mount, so the
// next operation starts from the disk again. Since forget() zeroes fs_, callers close their open
// file or directory before passing the result here.
int sim_drive_volume_t::check(fat_result_t res) {
    int err = sim_drive_errno(res);
    if (res == FR_DISK_ERR) {
        // The disk failed under the driver: what it holds may be half done.
        forget();
    }
    return err;
}

int sim_drive_volume_t::stat(const std::string &path, sim_drive_stat_t *st) {
    int err = mount();
    if (err != 0) {
        return err;
    }
    // The root has no directory entry of its own on FAT, so its answer is made up: a directory
    // with size and time 0.
    if (path.empty() || path == "/") {
        *st = {true, 0, 0, FAT_ATTR_DIR};
        return 0;
    }
    fat_info_t fno;
    fat_result_t res = f_stat(&fs_, path.c_str(), &fno);
    if (res != FR_OK) {
        return check(res);
    }
    *st = stat_of(fno);
    return 0;
}

int sim_drive_volume_t::list(const std::string &path, std::vector<sim_drive_entry_t> *out) {
    out->clear();
    int err = mount();
    if (err != 0) {
        return err;
    }
    fat_dir_t dir;
    fat_result_t res = f_opendir(&fs_, &dir, path.empty() ? "/" : path.c_str());
    if (res != FR_OK) {
        return check(res);
    }
    for (;;) {
        fat_info_t fno;
        res = f_readdir(&dir, &fno);
        // An empty name with FR_OK marks the end of the directory. On an error the loop stops as
        // well, and out keeps the entries read so far.
        if (res != FR_OK || fno.fname[0] == 0) {
            break;
        }
        out->push_back({fno.fname, stat_of(fno)});
    }
    f_closedir(&dir);
    return check(res);
}

int sim_drive_volume_t::read(const std::string &path, uint64_t off, uint32_t len, std::string *out) {
    out->clear();
    int err = mount();
    if (err != 0) {
        return err;
    }
    fat_file_t fp;
    fat_result_t res = f_open(&fs_, &fp, path.c_str(), FAT_READ);
    if (res != FR_OK) {
        return check(res);
    }
    // Reading at or past the end is not an error: out stays empty and the result is 0. Below the
    // end, off fits the 32-bit cast because the file size does.
    if (off < f_size(&fp)) {
        res = f_lseek(&fp, (uint32_t)off);
        if (res == FR_OK) {
            out->resize(len);
            uint32_t n = 0;
            res = f_read(&fp, &(*out)[0], len, &n);
            // Cuts the buffer to what was really read: asking for 4096 bytes at offset 900 of a
            // 1000-byte file leaves 100.
            out->resize(n);
        }
    }
    f_close(&fp);
    return check(res);
}

// Takes the length from stat(), which also sorts out directories, the root included, before read()
// opens anything.
int sim_drive_volume_t::read_all(const std::string &path, std::string *out) {
    sim_drive_stat_t st;
    int err = stat(path, &st);
    if (err != 0) {
        return err;
    }
    if (st.dir) {
        return -EISDIR;
    }
    return read(path, 0, st.size, out);
}

int sim_drive_volume_t::write(const std::string &path, uint64_t off, const std::string &data) {
    int err = mount();
    if (err != 0) {
        return err;
    }
    // FAT keeps file sizes in 32 bits. From offset 0xFFFFFFF0, 15 bytes still fit, while 16 would
    // end at 0x100000000 and are refused.
    if (off + data.size() > 0xFFFFFFFFull) {
        return -EFBIG;
    }
    fat_file_t fp;
    fat_result_t res = f_open(&fs_, &fp, path.c_str(), FAT_WRITE);
    if (res != FR_OK) {
        return check(res);
    }
    res = f_lseek(&fp, (uint32_t)off);
    uint32_t n = 0;
    // Seeking past the end of a file open for writing extends it; a position short of off shows
    // that the clusters ran out on the way.
    if (res == FR_OK && f_tell(&fp) != off) {
        res = FR_DENIED;  // the volume is full
    }
    if (res == FR_OK && !data.empty()) {
        res = f_write(&fp, data.data(), (uint32_t)data.size(), &n);
    }
    // Closed even after a failure, but its result counts only if nothing went wrong earlier, so
    // the first error is the one reported.
    fat_result_t closed = f_close(&fp);
    if (res == FR_OK) {
        res = closed;
    }
    // A short count with FR_OK is how the driver reports that the volume filled up during the
    // write.
    if (res == FR_OK && n != data.size()) {
        return -ENOSPC;
    }
    if (res == FR_DENIED) {
        return -ENOSPC;
    }
    return check(res);
}

int sim_drive_volume_t::create(const std::string &path, bool truncate) {
    int err = mount();
    if (err != 0) {
        return err;
    }
    fat_file_t fp;
    // Without truncate an existing file is opened and keeps its contents; with it, the file is
    // emptied. A missing file is created either way.
    fat_result_t res = f_open(&fs_, &fp, path.c_str(), FAT_WRITE | (truncate ? FAT_CREATE_ALWAYS : FAT_OPEN_ALWAYS));
    if (res != FR_OK) {
        return check(res);
    }
    return check(f_close(&fp));
}

int sim_drive_volume_t::truncate(const std::string &path, uint64_t len) {
    int err = mount();
    if (err != 0) {
        return err;
    }
    if (len > 0xFFFFFFFFull) {
        return -EFBIG;
    }
    fat_file_t fp;
    fat_result_t res = f_open(&fs_, &fp, path.c_str(), FAT_WRITE);
    if (res != FR_OK) {
        return check(res);
    }
    uint32_t size = f_size(&fp);
    // Serves both directions. For a 1000-byte file, len 400 puts the position where f_truncate()
    // then cuts, while len 5000 makes the seek itself grow the file. If the position then stops
    // below 5000, the volume is full.
    res = f_lseek(&fp, (uint32_t)len);
    if (res == FR_OK && len < size) {
        res = f_truncate(&fp);
    } else if (res == FR_OK && f_tell(&fp) != len) {
        res = FR_DENIED;
    }
    fat_result_t closed = f_close(&fp);
    if (res == FR_DENIED) {
        return -ENOSPC;
    }
    return check(res != FR_OK ? res : closed);
}

// The old contents are gone before the first new byte is written, so a failing write() does not
// bring them back.
int sim_drive_volume_t::put(const std::string &path, const std::string &data) {
    int err = create(path, true);
    return err != 0 ? err : write(path, 0, data);
}

int sim_drive_volume_t::remove(const std::string &path) {
    sim_drive_stat_t st;
    int err = stat(path, &st);
    if (err != 0) {
        return err;
    }
    // f_unlink() takes files and empty directories alike; this test, and its opposite in rmdir(),
    // keeps the two operations apart.
    if (st.dir) {
        return -EISDIR;
    }
    return check(f_unlink(&fs_, path.c_str()));
}

int sim_drive_volume_t::rmdir(const std::string &path) {
    sim_drive_stat_t st;
    int err = stat(path, &st);
    if (err != 0) {
        return err;
    }
    if (!st.dir) {
        return -ENOTDIR;
    }
    fat_result_t res = f_unlink(&fs_, path.c_str());
    return res == FR_DENIED ? -ENOTEMPTY : check(res);
}

int sim_drive_volume_t::mkdir(const std::string &path) {
    int err = mount();
    return err != 0 ? err : check(f_mkdir(&fs_, path.c_str()));
}

int sim_drive_volume_t::rename(const std::string &from, const std::string &to) {
    // Called here although stat() mounts too: below, a failing stat() only means that there is
    // nothing to replace, so a mount error would go unreported.
    int err = mount();
    if (err != 0) {
        return err;
    }
    // A rename over an existing file replaces it, as on other filesystems.
    sim_drive_stat_t a, b;
    // Only a file over a file is replaced. With a directory on either side, or a missing name,
    // f_rename() decides.
    if (stat(from, &a) == 0 && stat(to, &b) == 0 && !b.dir && !a.dir) {
        fat_info_t fno_from, fno_to;
        // Two names of the same entry (a change of case) are not a replace.
        if (f_stat(&fs_, from.c_str(), &fno_from) == FR_OK && f_stat(&fs_, to.c_str(), &fno_to) == FR_OK &&
            strcmp(fno_from.altname, fno_to.altname) != 0) {
            err = check(f_unlink(&fs_, to.c_str()));
            if (err != 0) {
                return err;
            }
        }
    }
    return check(f_rename(&fs_, from.c_str(), to.c_str()));
}

int sim_drive_volume_t::statfs(uint64_t *clusters, uint64_t *free_clusters, uint32_t *cluster_bytes,
                               std::string *label) {
    int err = mount();
    if (err != 0) {
        return err;
    }
    // FAT numbers its clusters from 2, so n_fatent is two more than the volume has: 8170 means
    // 8168 clusters. The cluster size comes from csize sectors of 512 bytes, so 8 gives 4096.
    uint32_t nfree = 0;
    fat_result_t res = f_getfree(&fs_, &nfree);
    if (res != FR_OK) {
        return check(res);
    }
    *clusters = fs_.n_fatent - 2;
    *free_clusters = nfree;
    *cluster_bytes = fs_.csize * 512u;
    // Zeroed because the result of f_getlabel() is not checked: if it fails without filling buf,
    // the label is empty.
    char buf[FAT_LABEL_BUF] = {};
    f_getlabel(&fs_, buf, nullptr);
    *label = buf;
    return 0;
}

size_t sim_drive_volume_t::dirty_blocks() const {
    size_t n = 0;
    for (const auto &b : cache_) {
        n += b.second.dirty ? 1 : 0;
    }
    return n;
}

int sim_drive_volume_t::sync() {
    // The changed blocks belong to the medium that is gone; writing them would damage the new one.
    // They are dropped, and the call still returns 0.
    if (disk_->changed()) {
        forget();
        return 0;
    }
    if (mounted_ && !protected_) {
        // Makes the driver push out its sector window, which lands in the cache through
        // disk_write(). This has to happen before the changed blocks are sorted below, or the last
        // FAT or directory change would be missed.
        fat_result_t res = f_syncfs(&fs_);
        if (res != FR_OK) {
            return check(res);
        }
    }
    // File data, the FAT, directories, the boot area: a driver writes the
    // data before the structures that point at it.
    std::vector<uint32_t> order[4];
    // With fatbase 36, fsize 32 and two FATs this is 100. If database is 132, block 500 goes into
    // list 0, block 50 into 1, block 110 into 2 and block 10 into 3. Block 500 moves to list 2 if
    // it was written from the sector window, as a subdirectory is.
    uint32_t fat_end = fs_.fatbase + fs_.fsize * fs_.n_fats;
    for (const auto &b : cache_) {
        if (!b.second.dirty) {
            continue;
        }
        uint32_t lba = b.first;
        int cls;
        if (!mounted_ || lba < fs_.fatbase) {
            cls = mounted_ ? 3 : 0;
        } else if (lba < fat_end) {
            cls = 1;
        } else if (b.second.metadata || lba < fs_.database) {
            cls = 2;
        } else {
            cls = 0;
        }
        order[cls].push_back(lba);
    }
    size_t blocks = 0, commands = 0;
    for (auto &list : order) {
        for (size_t i = 0; i < list.size();) {
            size_t j = i + 1;
            // Joins neighbours in the list whose numbers follow each other: 5, 6, 7, 9 becomes a
            // run of three from 5 and a run of one.
            while (j < list.size() && list[j] == list[j - 1] + 1 && j - i < MAX_WRITE) {
                j++;
            }
            uint32_t first = list[i], n = (uint32_t)(j - i);
            std::vector<uint8_t> run((size_t)n * 512);
            for (uint32_t k = 0; k < n; k++) {
                memcpy(run.data() + (size_t)k * 512, cache_[first + k].data.data(), 512);
            }
            int err = disk_->write(first, n, run.data());
            if (err != 0) {
                // Runs already written are marked clean and the rest stay changed, so a later
                // sync() sends only what is left.
                return err;
            }
            for (uint32_t k = 0; k < n; k++) {
                cache_[first + k].dirty = false;
            }
            blocks += n;
            commands++;
            i = j;
        }
    }
    if (blocks > 0) {
        char line[128];
        snprintf(line, sizeof line, "drive: wrote back %zu blocks in %zu commands", blocks, commands);
        disk_->note(line);
    }
    // Reached even when no block was changed, so the disk's own sync still runs and its result is
    // returned.
    return disk_->sync();
}
