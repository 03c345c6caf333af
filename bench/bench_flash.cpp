// VELORDISK write benchmarks on the simulated board: the FAT library over
// the block device over the NOR flash model. Reports host time per run and
// the chip's erase and program counts, which decide the real board's speed
// and wear:
//   - a 100 KiB file written in 512-byte and in 4 KiB calls, then flushed;
//   - one 512-byte block rewritten ten times through the block device
//     (one page erase at the flush);
//   - the same rewrite through a file with a sync after each write.
//
//   vx_bench_flash [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "lib/fat/fat.h"
#include "ports/zephyr/platform/boot.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/flash.h"
#include "supervisor/flash.h"
#include "supervisor/shared/seams.h"

// The FAT library's disk: the board's block device, as the binding wires it.
fat_disk_result_t disk_read(void *drive, uint8_t *buf, uint32_t sector, unsigned count) {
    return flash_read_blocks(drive, buf, sector, count) == 0 ? RES_OK : RES_ERROR;
}

fat_disk_result_t disk_write(void *drive, const uint8_t *buf, uint32_t sector, unsigned count) {
    return flash_write_blocks(drive, buf, sector, count) == 0 ? RES_OK : RES_ERROR;
}

fat_disk_result_t disk_ioctl(void *drive, uint8_t cmd, void *buf) {
    size_t out = 0;
    switch (cmd) {
        case FAT_DISK_SYNC:
            flash_ioctl(drive, BLOCKDEV_IOCTL_SYNC, 0, nullptr);
            return RES_OK;
        case FAT_DISK_SECTOR_COUNT:
            flash_ioctl(drive, BLOCKDEV_IOCTL_BLOCK_COUNT, 0, &out);
            *(uint32_t *)buf = (uint32_t)out;
            return RES_OK;
        case FAT_DISK_SECTOR_SIZE:
            *(uint32_t *)buf = 512;
            return RES_OK;
        case FAT_DISK_INIT:
            flash_ioctl(drive, BLOCKDEV_IOCTL_INIT, 0, nullptr);
            *(uint8_t *)buf = 0;
            return RES_OK;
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

int g_reps = 5;
fat_fs_t g_fs;
uint8_t g_data[100 * 1024];

struct counts_t {
    uint32_t erases, programs, program_bytes, reads;
};

counts_t snapshot() {
    sim_flash_link_t *l = sim_flash_link();
    return {l->erases.load(), l->programs.load(), l->program_bytes.load(), l->reads.load()};
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Besides host time, an estimate of the chip's own busy time at typical
// serial NOR timings (assumed: 45 ms per 4 KiB erase, 0.4 ms per 256-byte
// program page), which is what bounds the board's write speed.
void report(const char *what, double ms, counts_t a, counts_t b, uint32_t bytes) {
    uint32_t erases = b.erases - a.erases;
    uint32_t pbytes = b.program_bytes - a.program_bytes;
    double chip_ms = erases * 45.0 + (pbytes + 255) / 256 * 0.4;
    printf("%-46s host %7.3f ms  erases %3u  programs %4u (%6u bytes)  reads %4u  chip ~%6.0f ms", what, ms, erases,
           b.programs - a.programs, pbytes, b.reads - a.reads, chip_ms);
    if (bytes) {
        printf(" = %5.1f KiB/s", bytes / 1024.0 / (chip_ms / 1000.0));
    }
    printf("\n");
}

// A fresh volume: the whole partition erased (as on a new board), then
// formatted and mounted.
bool fresh_volume() {
    supervisor_flash_release_cache();
    const flash_area *fa;
    if (flash_area_open(FIXED_PARTITION_ID(velordisk), &fa) != 0 || flash_area_erase(fa, 0, fa->fa_size) != 0) {
        return false;
    }
    g_fs.drive = nullptr;
    g_fs.part = 1;
    uint8_t work[512];
    fat_mkfs_params_t p = {};
    p.volid = 1;
    if (f_mkfs(&g_fs, &p, work, sizeof work) != FR_OK || f_mount(&g_fs) != FR_OK) {
        return false;
    }
    filesystem_flush();
    return true;
}

bool write_100k(uint32_t chunk, double *ms, counts_t *a, counts_t *b) {
    *a = snapshot();
    double t0 = now_ms();
    fat_file_t f;
    if (f_open(&g_fs, &f, "/big.bin", FAT_WRITE | FAT_CREATE_ALWAYS) != FR_OK) {
        return false;
    }
    for (uint32_t off = 0; off < sizeof g_data; off += chunk) {
        uint32_t bw;
        if (f_write(&f, g_data + off, chunk, &bw) != FR_OK || bw != chunk) {
            return false;
        }
    }
    if (f_close(&f) != FR_OK) {
        return false;
    }
    filesystem_flush();
    *ms = now_ms() - t0;
    *b = snapshot();
    return true;
}

int bench_main() {
    sim_flash_link()->strict = 1;
    for (size_t i = 0; i < sizeof g_data; i++) {
        g_data[i] = (uint8_t)(i * 131 + (i >> 9));
    }
    for (int rep = 0; rep < g_reps; rep++) {
        printf("-- run %d\n", rep + 1);
        for (uint32_t chunk : {512u, 4096u}) {
            if (!fresh_volume()) {
                printf("cannot format\n");
                return 1;
            }
            double ms;
            counts_t a, b;
            if (!write_100k(chunk, &ms, &a, &b)) {
                printf("write failed\n");
                return 1;
            }
            char what[64];
            snprintf(what, sizeof what, "100 KiB file, %u-byte writes, new volume", chunk);
            report(what, ms, a, b, sizeof g_data);
            // Again over the same file: its clusters are freed and taken
            // again, so every page is rewritten rather than programmed fresh.
            if (!write_100k(chunk, &ms, &a, &b)) {
                printf("write failed\n");
                return 1;
            }
            snprintf(what, sizeof what, "100 KiB file, %u-byte writes, overwritten", chunk);
            report(what, ms, a, b, sizeof g_data);
        }
        // One block of the device rewritten ten times, then flushed.
        uint8_t block[512];
        counts_t a = snapshot();
        double t0 = now_ms();
        for (int i = 0; i < 10; i++) {
            memset(block, i, sizeof block);
            flash_write_blocks(nullptr, block, 2000, 1);
        }
        supervisor_flash_flush();
        report("one block rewritten 10 times, one flush", now_ms() - t0, a, snapshot(), 0);
        // The same through a file, synced after every write (each sync
        // writes the cached page back).
        fat_file_t f;
        if (f_open(&g_fs, &f, "/small.bin", FAT_WRITE | FAT_CREATE_ALWAYS) != FR_OK) {
            return 1;
        }
        uint32_t bw;
        f_write(&f, g_data, 512, &bw);
        f_sync(&f);
        a = snapshot();
        t0 = now_ms();
        for (int i = 0; i < 10; i++) {
            f_lseek(&f, 0);
            f_write(&f, g_data + i * 512, 512, &bw);
            f_sync(&f);
        }
        f_close(&f);
        filesystem_flush();
        report("512 bytes of a file rewritten 10 times, synced", now_ms() - t0, a, snapshot(), 0);
    }
    printf("program conflicts %u\n", sim_flash_link()->conflicts.load());
    return 0;
}

void halt_hook(int code) {
    fflush(stdout);
    (void)code;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) {
        g_reps = atoi(argv[1]) > 0 ? atoi(argv[1]) : 1;
    }
    sim_cpu_config_t config = {};
    config.virtual_clock = true;
    config.ns_per_point = 100;
    config.stack_scale = 1;
    sim_cpu_init(&config);
    sim_cpu_set_halt_hook(halt_hook);
    z_kernel_boot(bench_main, true);
}
