// The hardware region: the memory the bench and the board process share for
// the board's wires and parts, apart from the link block (sim/board.h). The
// bench creates it once at start-up; every board process maps it, so what it
// holds outlives resets: external drives on the pins, the parts placed on the
// board with their persistent memory, the transcript, the UART's bytes in
// flight to and from the pseudo-terminal, and the bench's queue of commands
// that must run on the board's clock.
//
// Writers: the bench writes drives, parts, commands and received UART bytes;
// the board writes levels, the transcript and transmitted UART bytes. Every
// cross-process word is atomic; ring buffers have one writer each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sim/hw.h"

#define SIM_HW_MAGIC 0x56485731u  // "VHW1"
#define SIM_HW_VERSION 1u
#define SIM_HW_PARTS 48u
#define SIM_HW_KIND_SIZE 24u
#define SIM_HW_PARAMS_SIZE 200u
#define SIM_HW_CMDS 128u
#define SIM_HW_CMD_SIZE 240u
#define SIM_HW_LOG_SIZE (1u << 20)
#define SIM_HW_UART_RING 16384u
#define SIM_HW_MEMORY (1u << 20)

// Bus numbers of parts that sit on no bus.
#define SIM_HW_BUS_PIN 0xffu

enum sim_hw_part_class_t : uint8_t {
    SIM_PART_FREE = 0,
    SIM_PART_PIN = 1,  // on one or more pins (button, led, encoder)
    SIM_PART_I2C = 2,
    SIM_PART_SPI = 3,
};

struct sim_hw_part_t {
    std::atomic<uint32_t> state;  // sim_hw_part_class_t; written last when adding
    uint8_t kind_class;           // the class it was added as (kept when removed)
    char kind[SIM_HW_KIND_SIZE];
    char params[SIM_HW_PARAMS_SIZE];
    uint8_t bus;
    uint16_t address;  // I2C address or chip-select pin
    uint16_t pins[3];  // pin parts' wires (SIM_HW_NO_PIN when unused)
    uint32_t mem_offset;  // persistent memory (sim_hw_part_memory)
    uint32_t mem_size;
};

struct sim_hw_shared_t {
    uint32_t magic;
    uint32_t version;
    uint32_t variant;
    std::atomic<uint32_t> parts_gen;  // bumped when a part is added or removed
    std::atomic<uint8_t> drive[SIM_HW_PIN_COUNT];  // sim_drive_t from the bench and parts
    std::atomic<uint8_t> level[SIM_HW_PIN_COUNT];  // resolved by the board
    std::atomic<uint8_t> config[SIM_HW_PIN_COUNT];  // the firmware's: bit 0 output, 1 open drain, 2 up, 3 down, 4 value
    sim_hw_part_t parts[SIM_HW_PARTS];
    // Commands for the board's clock: bench writes head, board writes tail.
    std::atomic<uint32_t> cmd_head;
    std::atomic<uint32_t> cmd_tail;
    char cmds[SIM_HW_CMDS][SIM_HW_CMD_SIZE];
    // The transcript: board writes, bench reads from log_base.
    std::atomic<uint32_t> log_head;
    std::atomic<uint32_t> log_base;
    char log[SIM_HW_LOG_SIZE];
    // UART bytes: rx from the pseudo-terminal to the board, tx back.
    std::atomic<uint32_t> urx_head, urx_tail;
    uint8_t urx[SIM_HW_UART_RING];
    std::atomic<uint32_t> utx_head, utx_tail;
    uint8_t utx[SIM_HW_UART_RING];
    std::atomic<uint32_t> uart_baud;
    std::atomic<uint8_t> uart_hold;  // the far end holds the transmitter off (flow control)
    std::atomic<uint8_t> i2c_stuck[SIM_I2C_BUSES];  // a device holds the data line low
    // Persistent part memory, handed out from the bottom.
    std::atomic<uint32_t> mem_used;
    uint8_t memory[SIM_HW_MEMORY];
};

// The region of this process (null before set-up).
sim_hw_shared_t *sim_hw_shared();

// Bench side: creates the region (a memory file the board process inherits)
// and returns its descriptor.
int sim_hw_bench_create(unsigned variant);

// Adds a part; returns its slot or -1 (reply says why). Usable by the bench
// and, for tests, by a board without one.
int sim_hw_add_part(sim_hw_part_class_t cls, const char *kind, unsigned bus, unsigned address, const uint16_t pins[3],
                    const char *params, char *reply, size_t reply_size);
// Removes the part at a bus address or chip-select pin; false if none.
bool sim_hw_remove_part(sim_hw_part_class_t cls, unsigned bus, unsigned address);

// Queues a command for the board's clock (false when the queue is full).
bool sim_hw_queue_command(const char *line);
