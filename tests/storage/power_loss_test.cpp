// Power loss at every erase and program of a scripted sequence of file
// writes on the simulated board (FAT library over the VELORDISK block
// device over the NOR flash model). After each cut the image is checked by
// fsck.fat and read back: every file committed before the last flush must
// be intact, except where the design cannot promise it (power lost while a
// page is being written back destroys that page's other blocks), which is
// measured and reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <zephyr/sys/printk.h>

#include "board_fixture.h"
#include "lib/fat/fat.h"
#include "sim/board.h"
#include "sim/flash.h"
#include "ports/zephyr/supervisor/flash_journal.h"
#include "supervisor/flash.h"
#include "supervisor/shared/seams.h"

namespace {

constexpr uint32_t PART_OFFSET = 0xE28000;
constexpr uint32_t PART_BLOCKS = 3768;

// The drive of the volume on the board; host-side checks use byte vectors.
char g_board_drive;

std::string pattern(size_t size, uint32_t seed) {
    std::string s(size, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 23);
    }
    return s;
}

}  // namespace

// Disk callbacks: the board's block device (as the FAT binding will wire
// it: block 0 the boot record, the volume in partition 1), or an image in
// host memory for the checks.
fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    if (drive == &g_board_drive) {
        return flash_read_blocks(nullptr, buf, sector, count) == 0 ? RES_OK : RES_ERROR;
    }
    std::vector<uint8_t> *img = (std::vector<uint8_t> *)drive;
    if ((uint64_t)(sector + count) * 512 > img->size()) {
        return RES_ERROR;
    }
    memcpy(buf, img->data() + (size_t)sector * 512, (size_t)count * 512);
    return RES_OK;
}

fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    if (drive == &g_board_drive) {
        return flash_write_blocks(nullptr, buf, sector, count) == 0 ? RES_OK : RES_ERROR;
    }
    return RES_WRPRT;
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    size_t out = 0;
    switch (cmd) {
        case FAT_DISK_SYNC:
            if (drive == &g_board_drive) {
                flash_ioctl(nullptr, BLOCKDEV_IOCTL_SYNC, 0, nullptr);
            }
            return RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            if (drive == &g_board_drive) {
                flash_ioctl(nullptr, BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &out);
            } else {
                out = ((std::vector<uint8_t> *)drive)->size() / 512;
            }
            *(uint32_t *)buf = (uint32_t)out;
            return RES_OK;
        case FAT_DISK_SECTOR_SIZE:
            *(uint32_t *)buf = 512;
            return RES_OK;
        case FAT_DISK_INIT:
            if (drive == &g_board_drive) {
                flash_ioctl(nullptr, BLOCKDEV_IOCTL_INIT, 0, nullptr);
            }
            *(uint8_t *)buf = 0;
            return RES_OK;
        case FAT_DISK_STATUS:
            *(uint8_t *)buf = drive == &g_board_drive ? 0 : STA_PROTECT;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

uint32_t get_fattime() {
    return 0x49218571u;
}

namespace {

typedef std::map<std::string, std::string> state_t;

// The scripted sequence: each step changes some files, then the supervisor
// flushes (as at the end of a program run). The expected contents after
// each step, and which files each step touches.
struct step_t {
    state_t after;
    std::vector<std::string> touched;
};

std::vector<step_t> script() {
    std::vector<step_t> s;
    state_t st;
    st["/a.txt"] = pattern(3000, 1);
    s.push_back({st, {"/a.txt"}});
    st["/lib/b.py"] = pattern(800, 2);
    s.push_back({st, {"/lib/b.py"}});
    st["/a.txt"] = pattern(5000, 3);
    s.push_back({st, {"/a.txt"}});
    st["/lib/b.py"] += pattern(600, 4);
    s.push_back({st, {"/lib/b.py"}});
    st["/lib/c.py"] = st["/lib/b.py"];
    st.erase("/lib/b.py");
    s.push_back({st, {"/lib/b.py", "/lib/c.py"}});
    st.erase("/a.txt");
    st["/d.bin"] = pattern(20000, 5);
    s.push_back({st, {"/a.txt", "/d.bin"}});
    st["/e.txt"] = pattern(100, 6);
    st["/lib/c.py"] = pattern(1200, 7);
    s.push_back({st, {"/e.txt", "/lib/c.py"}});
    return s;
}

fat_fs_t g_fs;
uint32_t g_align = 1;

bool write_file(const char *path, const std::string &data, uint8_t mode) {
    fat_file_t f;
    if (f_open(&g_fs, &f, path, FAT_WRITE | mode) != FR_OK) {
        return false;
    }
    uint32_t bw;
    bool ok = f_write(&f, data.data(), (uint32_t)data.size(), &bw) == FR_OK && bw == data.size();
    return f_close(&f) == FR_OK && ok;
}

// Board body: formats the blank flash.
int format_body() {
    g_fs.drive = &g_board_drive;
    g_fs.part = 1;
    uint8_t work[512];
    fat_mkfs_params_t p = {};
    p.volid = 0x2016;
    p.align = g_align;
    if (f_mkfs(&g_fs, &p, work, sizeof work) != FR_OK || f_mount(&g_fs) != FR_OK ||
        f_setlabel(&g_fs, "VELORDISK") != FR_OK || f_mkdir(&g_fs, "/lib") != FR_OK) {
        return 1;
    }
    filesystem_flush();
    return 0;
}

// Board body: the script, reporting each finished step on the kernel log.
int script_body() {
    g_fs.drive = &g_board_drive;
    g_fs.part = 1;
    if (f_mount(&g_fs) != FR_OK) {
        return 1;
    }
    bool ok = true;
    for (int step = 1; step <= 7 && ok; step++) {
        switch (step) {
            case 1:
                ok = write_file("/a.txt", pattern(3000, 1), FAT_CREATE_ALWAYS);
                break;
            case 2:
                ok = write_file("/lib/b.py", pattern(800, 2), FAT_CREATE_ALWAYS);
                break;
            case 3:
                ok = write_file("/a.txt", pattern(5000, 3), FAT_CREATE_ALWAYS);
                break;
            case 4:
                ok = write_file("/lib/b.py", pattern(600, 4), FAT_OPEN_APPEND);
                break;
            case 5:
                ok = f_rename(&g_fs, "/lib/b.py", "/lib/c.py") == FR_OK;
                break;
            case 6:
                ok = f_unlink(&g_fs, "/a.txt") == FR_OK && write_file("/d.bin", pattern(20000, 5), FAT_CREATE_ALWAYS);
                break;
            case 7:
                ok = write_file("/e.txt", pattern(100, 6), FAT_CREATE_NEW) &&
                     write_file("/lib/c.py", pattern(1200, 7), FAT_CREATE_ALWAYS);
                break;
        }
        filesystem_flush();
        printk("step %d %s\n", step, ok ? "done" : "failed");
    }
    return ok ? 0 : 1;
}

int g_image_fd = -1;
uint32_t g_power_loss_after;
uint32_t g_torn_seed;
bool g_trace;
bool g_scratch;
bool g_no_journal;

int attach_and(int (*body)()) {
    sim_flash_link_t *l = sim_flash_link();
    l->inverted = 1;
    l->strict = 1;
    l->trace = g_trace;
    sim_flash_attach(g_image_fd);
    l->power_loss_after.store(g_power_loss_after);
    l->torn_seed.store(g_torn_seed);
    supervisor_flash_test_refuse_cache(g_scratch);
    flash_journal_test_disable(g_no_journal);
    return body();
}

// Board body: the start after a power cut, up to where the volume would be
// mounted (the block device's initialisation).
int boot_body() {
    flash_ioctl(nullptr, BLOCKDEV_IOCTL_INIT, 0, nullptr);
    printk("replayed %u\n", (unsigned)flash_journal_replayed_count());
    return 0;
}

int run_format() {
    return attach_and(format_body);
}
int run_script() {
    return attach_and(script_body);
}
int run_boot() {
    return attach_and(boot_body);
}

int new_image(const uint8_t *from) {
    int fd = memfd_create("power-loss", 0);
    if (fd < 0 || ftruncate(fd, SIM_FLASH_SIZE) != 0) {
        return -1;
    }
    if (from != nullptr) {
        void *p = mmap(nullptr, SIM_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        memcpy(p, from, SIM_FLASH_SIZE);
        munmap(p, SIM_FLASH_SIZE);
    }
    return fd;
}

// The volume (partition 1) of an image, with the inversion undone.
std::vector<uint8_t> volume_of(int fd) {
    const uint8_t *img = (const uint8_t *)mmap(nullptr, SIM_FLASH_SIZE, PROT_READ, MAP_SHARED, fd, 0);
    std::vector<uint8_t> v(img + PART_OFFSET, img + PART_OFFSET + PART_BLOCKS * 512);
    munmap((void *)img, SIM_FLASH_SIZE);
    for (uint8_t &b : v) {
        b = (uint8_t)~b;
    }
    return v;
}

int fsck(const std::vector<uint8_t> &vol, std::string *out) {
    char path[] = "/tmp/vx-power-loss-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, vol.data(), vol.size()) != (ssize_t)vol.size()) {
        return -1;
    }
    close(fd);
    std::string cmd = std::string("/usr/sbin/fsck.fat -n ") + path + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out->append(buf, n);
    }
    int st = pclose(p);
    unlink(path);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Reads a file of a host-side volume; false when it cannot.
bool host_read(fat_fs_t *fs, const std::string &path, std::string *out) {
    fat_file_t f;
    if (f_open(fs, &f, path.c_str(), FAT_READ) != FR_OK) {
        return false;
    }
    out->assign(f_size(&f), 0);
    uint32_t br = 0;
    fat_result_t res = f_read(&f, &(*out)[0], (uint32_t)out->size(), &br);
    f_close(&f);
    return res == FR_OK && br == out->size();
}

// What fsck.fat says beyond its summary, when all of it is about space the
// cut left allocated but unused: clusters of a chain that no entry took up
// yet, or a chain longer than its file's recorded size. Nothing stored is
// lost in either case; fsck.fat would give the space back.
bool only_leaked_space(const std::string &out) {
    size_t at = 0;
    std::string prev;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        std::string line = out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? out.size() : nl + 1;
        if (line.empty() || line.compare(0, 9, "fsck.fat ") == 0 || line.find(" files, ") != std::string::npos ||
            line == "Leaving filesystem unchanged." || line.compare(0, 10, "Reclaimed ") == 0 ||
            line.find("cluster chain length is >") != std::string::npos ||
            line.compare(0, 21, "  Truncating file to ") == 0 || line[0] == '/') {
            continue;
        }
        return false;
    }
    return true;
}

// A sweep: the volume's alignment unit (1: none; 8: one erase page, so the
// boot record has a page of its own), whether the power goes in the middle
// of an operation (a torn program or erase) rather than after it, and
// whether the page cache is refused (the scratch page is used).
struct sweep_t {
    uint32_t align;
    bool torn;
    bool scratch;
};

class PowerLoss : public ::testing::TestWithParam<sweep_t> {};

// Cuts the power at every erase and program of the script (after it, or in
// the middle of it), starts the board again and checks the volume: it must
// mount, fsck.fat must find nothing worse than leaked space, and every file
// the last finished step committed must read back, unless the step in
// progress was changing it. VX_POWER_LOSS_NO_JOURNAL=1 runs the sweep with
// the write-back journal turned off and only reports (the figures without
// it).
TEST_P(PowerLoss, EveryOperationOfAScriptedSequence) {
    if (access("/usr/sbin/fsck.fat", X_OK) != 0) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    const sweep_t sweep = GetParam();
    g_align = sweep.align;
    g_scratch = sweep.scratch;
    g_no_journal = getenv("VX_POWER_LOSS_NO_JOURNAL") != nullptr;
    // Format once; every run starts from a copy of this image.
    g_image_fd = new_image(nullptr);
    g_power_loss_after = 0;
    g_torn_seed = 0;
    g_trace = false;
    board_run_t r = run_board(run_format);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    std::vector<uint8_t> base(SIM_FLASH_SIZE);
    {
        const uint8_t *img = (const uint8_t *)mmap(nullptr, SIM_FLASH_SIZE, PROT_READ, MAP_SHARED, g_image_fd, 0);
        memcpy(base.data(), img, SIM_FLASH_SIZE);
        munmap((void *)img, SIM_FLASH_SIZE);
    }
    close(g_image_fd);

    // A run without power loss, logging every erase and program.
    g_image_fd = new_image(base.data());
    g_trace = true;
    r = run_board(run_script);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    close(g_image_fd);
    g_trace = false;
    uint32_t ops = 0;
    for (size_t at = 0; (at = r.klog.find("flash: ", at)) != std::string::npos; at++) {
        unsigned addr;
        ops += sscanf(r.klog.c_str() + at, "flash: erase 0x%x", &addr) == 1 ||
               sscanf(r.klog.c_str() + at, "flash: program 0x%x", &addr) == 1;
    }
    ASSERT_GT(ops, 20u);
    if (getenv("VX_POWER_LOSS_TRACE")) {
        printf("%s\n", r.klog.c_str());
    }
    std::vector<step_t> steps = script();

    int clean = 0, leaked = 0, damaged_cuts = 0, unmountable = 0, fsck_errors = 0, replays = 0;
    std::string first_problem;
    for (uint32_t n = 1; n <= ops; n++) {
        g_image_fd = new_image(base.data());
        g_power_loss_after = n;
        g_torn_seed = sweep.torn ? n * 2654435761u + 1 : 0;
        r = run_board(run_script);
        EXPECT_EQ(r.exit_code, SIM_EXIT_POWER_LOST) << n;
        int done = 0;
        for (size_t at = 0; (at = r.klog.find("step ", at)) != std::string::npos; at++) {
            int k;
            if (sscanf(r.klog.c_str() + at, "step %d done", &k) == 1) {
                done = k;
            }
        }
        g_power_loss_after = 0;
        g_torn_seed = 0;
        r = run_board(run_boot);
        EXPECT_EQ(r.exit_code, 0) << r.klog;
        replays += r.klog.find("replayed 1") != std::string::npos;
        std::vector<uint8_t> vol = volume_of(g_image_fd);
        close(g_image_fd);
        std::string out;
        int rc = fsck(vol, &out);
        fat_fs_t fs = {};
        fs.drive = &vol;
        bool damaged = false;
        std::string what;
        if (f_mount(&fs) != FR_OK) {
            damaged = true;
            unmountable++;
            what = "the volume does not mount";
        } else if (done > 0) {
            const step_t &s = steps[(size_t)done - 1];
            const std::vector<std::string> *next = done < (int)steps.size() ? &steps[(size_t)done].touched : nullptr;
            for (const auto &[path, data] : s.after) {
                bool touched = false;
                for (size_t t = 0; next != nullptr && t < next->size(); t++) {
                    touched |= (*next)[t] == path;
                }
                std::string got;
                if (!touched && (!host_read(&fs, path, &got) || got != data)) {
                    damaged = true;
                    what = path + " damaged";
                }
            }
        }
        bool fsck_ok = rc == 0 || only_leaked_space(out);
        damaged_cuts += damaged;
        fsck_errors += !fsck_ok;
        if (!damaged && rc == 0) {
            clean++;
        } else if (!damaged && fsck_ok) {
            leaked++;
        } else {
            if (getenv("VX_POWER_LOSS_VERBOSE")) {
                printf("cut %u (step %d): %s\n%s\n", n, done, what.c_str(), out.c_str());
            }
            if (first_problem.empty()) {
                first_problem = "cut at operation " + std::to_string(n) + " (step " + std::to_string(done) +
                                " done): " + (damaged ? what : "") + "\n" + out;
            }
        }
    }
    printf("power-loss sweep (alignment %u, %s cuts, %s%s): %u cuts: %d clean, %d with leaked space only; "
           "%d lost committed data (%d unmountable), %d with fsck.fat errors beyond leaked space; "
           "%d interrupted write-backs finished at start-up\n",
           g_align, sweep.torn ? "torn" : "whole-operation", sweep.scratch ? "scratch page" : "RAM cache",
           g_no_journal ? ", no journal" : "", ops, clean, leaked, damaged_cuts, unmountable, fsck_errors, replays);
    RecordProperty("cuts", (int)ops);
    RecordProperty("damaged", damaged_cuts);
    RecordProperty("fsck_errors", fsck_errors);
    if (!g_no_journal) {
        EXPECT_EQ(damaged_cuts, 0) << first_problem;
        EXPECT_EQ(fsck_errors, 0) << first_problem;
        EXPECT_GT(replays, 0) << "no cut fell inside a page write-back";
    }
}

INSTANTIATE_TEST_SUITE_P(Flash, PowerLoss,
                         ::testing::Values(sweep_t{1, false, false}, sweep_t{8, false, false},
                                           sweep_t{1, true, false}, sweep_t{1, false, true},
                                           sweep_t{1, true, true}),
                         [](const ::testing::TestParamInfo<sweep_t> &i) {
                             return "Align" + std::to_string(i.param.align) + (i.param.torn ? "Torn" : "") +
                                    (i.param.scratch ? "Scratch" : "");
                         });

// Board body: one block rewritten and flushed again and again, so that the
// journal's record log fills a page and moves to the other one, and its data
// slots go round several times.
constexpr uint32_t REWRITE_BLOCK = 100;
constexpr int REWRITES = 300;

void rewrite_pattern(uint8_t *b, int v) {
    for (int i = 0; i < 512; i++) {
        b[i] = (uint8_t)(v * 13 + i);
    }
}

int rewrite_body() {
    flash_ioctl(nullptr, BLOCKDEV_IOCTL_INIT, 0, nullptr);
    uint8_t b[512];
    for (int v = 1; v <= REWRITES; v++) {
        rewrite_pattern(b, v);
        if (flash_write_blocks(nullptr, b, REWRITE_BLOCK, 1) != 0) {
            return 1;
        }
        supervisor_flash_flush();
        printk("rewrite %d done\n", v);
    }
    return 0;
}

int run_rewrite() {
    return attach_and(rewrite_body);
}

// Power cuts around the moments the record log changes pages (and around
// slot reuse): after every cut the block holds the last finished version or
// the one in flight, never anything else.
TEST(PowerLossJournal, RecordLogChangesPagesSafely) {
    g_scratch = false;
    g_no_journal = false;
    g_image_fd = new_image(nullptr);
    g_power_loss_after = 0;
    g_torn_seed = 0;
    g_trace = true;
    board_run_t r = run_board(run_rewrite);
    ASSERT_EQ(r.exit_code, 0) << r.klog;
    close(g_image_fd);
    g_trace = false;
    // Operation numbers of the erases of a record-log page (the first two
    // pages of the journal).
    std::vector<uint32_t> log_erases;
    uint32_t op = 0;
    for (size_t at = 0; (at = r.klog.find("flash: ", at)) != std::string::npos; at++) {
        unsigned addr;
        if (sscanf(r.klog.c_str() + at, "flash: erase 0x%x", &addr) == 1) {
            op++;
            if (addr == 0xE18000 || addr == 0xE19000) {
                log_erases.push_back(op);
            }
        } else if (sscanf(r.klog.c_str() + at, "flash: program 0x%x", &addr) == 1) {
            op++;
        }
    }
    ASSERT_GE(log_erases.size(), 2u) << "the log never changed pages";
    int cuts = 0, wrong = 0;
    for (uint32_t e : log_erases) {
        for (uint32_t n = e > 6 ? e - 6 : 1; n <= e + 6; n++) {
            for (int torn = 0; torn < 2; torn++) {
                g_image_fd = new_image(nullptr);
                g_power_loss_after = n;
                g_torn_seed = torn ? n * 40503u + 7 : 0;
                r = run_board(run_rewrite);
                int done = 0;
                for (size_t at = 0; (at = r.klog.find("rewrite ", at)) != std::string::npos; at++) {
                    int k;
                    if (sscanf(r.klog.c_str() + at, "rewrite %d done", &k) == 1) {
                        done = k;
                    }
                }
                g_power_loss_after = 0;
                g_torn_seed = 0;
                r = run_board(run_boot);
                std::vector<uint8_t> vol = volume_of(g_image_fd);
                close(g_image_fd);
                // Device block REWRITE_BLOCK is partition block REWRITE_BLOCK - 1.
                const uint8_t *got = vol.data() + (REWRITE_BLOCK - 1) * 512;
                uint8_t want[512], next[512];
                rewrite_pattern(want, done);
                rewrite_pattern(next, done + 1);
                cuts++;
                if (memcmp(got, want, 512) != 0 && memcmp(got, next, 512) != 0) {
                    wrong++;
                    ADD_FAILURE() << "cut at operation " << n << (torn ? " (torn)" : "") << " after version "
                                  << done << ": the block holds neither it nor the next";
                }
            }
        }
    }
    printf("record-log page changes: %zu; %d cuts around them, %d left the block wrong\n", log_erases.size(), cuts,
           wrong);
}

}  // namespace
