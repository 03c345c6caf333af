// The board's 16 MiB serial NOR flash chip.
//
// The chip erases in 4 KiB pages (every byte of the page becomes 0xFF) and
// programs any run of bytes, but programming can only clear bits: the cell
// ends up holding old AND new. Programming over data that was not erased
// therefore corrupts it exactly as on the real part; the model counts every
// such program (a "conflict": a bit that should become 1 stays 0) and, in
// strict mode, halts the board on the first one so that tests see the fault.
//
// The contents live in the bench's image, which the board process maps
// shared, so each erase or program is in the image the moment it completes
// and a board process killed at any point leaves exactly what the chip would
// hold. A file image holds the chip's bytes as they are (a flash dump); the
// throwaway image of a one-program run is an anonymous zero-filled mapping
// that holds every byte inverted, so a blank chip costs nothing to create.
//
// Faults for tests sit in the bench link (sim_flash_link_t): power lost after
// the Nth erase or program operation (the board process ends as on power
// loss, the image keeps what completed), optionally in the middle of that
// operation, and read, program or erase errors on chosen address ranges.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#define SIM_FLASH_SIZE (16u * 1024 * 1024)
#define SIM_FLASH_PAGE_SIZE 4096u
#define SIM_FLASH_ERASE_VALUE 0xffu
#define SIM_FLASH_MAX_FAULTS 8u

enum sim_flash_fault_kind_t : uint32_t {
    SIM_FLASH_FAULT_READ = 1,
    SIM_FLASH_FAULT_PROGRAM = 2,
    SIM_FLASH_FAULT_ERASE = 3,
};

// An address range [start, end) on which operations of one kind fail.
struct sim_flash_fault_t {
    uint32_t kind;
    uint32_t start;
    uint32_t end;
};

// The flash's part of the bench link: set by the bench (or a test), read and
// counted by the board.
struct sim_flash_link_t {
    uint8_t inverted;  // the image holds every byte inverted
    uint8_t strict;    // a program conflict halts the board
    uint8_t trace;     // every erase and program is logged on the kernel log
    uint8_t no_journal;  // the flash map has no write-back journal area (an older layout)
    // Non-zero: erase and program operations left until the power is lost.
    std::atomic<uint32_t> power_loss_after;
    // Non-zero: the power is lost during the last of those operations, not
    // after it; the seed chooses how much of it was done (a program leaves a
    // prefix of its bytes, an erase a prefix of its page erased).
    std::atomic<uint32_t> torn_seed;
    std::atomic<uint32_t> fault_count;
    sim_flash_fault_t faults[SIM_FLASH_MAX_FAULTS];
    // Statistics since the bench started (the board only adds to them).
    std::atomic<uint32_t> reads;
    std::atomic<uint32_t> read_bytes;
    std::atomic<uint32_t> programs;
    std::atomic<uint32_t> program_bytes;
    std::atomic<uint32_t> erases;
    std::atomic<uint32_t> conflicts;
    std::atomic<uint32_t> failed;  // operations refused by an injected fault
};

// Maps the image behind descriptor fd (SIM_FLASH_SIZE bytes, inverted as the
// link says) as this board's chip. Returns false when it cannot be mapped.
bool sim_flash_attach(int fd);

// Chip operations on absolute chip addresses. Each returns 0, -EINVAL for a
// range outside the chip (or an erase not on page boundaries), -EIO when an
// injected fault refuses it.
int sim_flash_read(uint32_t addr, void *dst, size_t len);
int sim_flash_program(uint32_t addr, const void *src, size_t len);
int sim_flash_erase(uint32_t addr, size_t len);

// The flash part of the link this board uses.
sim_flash_link_t *sim_flash_link();
