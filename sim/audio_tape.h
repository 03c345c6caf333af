// What the board's audio interface played, kept in memory shared with the
// bench: a series of takes (one per configuration of the interface), each
// with its format, its samples exactly as they went out on the wire, and the
// underruns counted while it played. The bench writes a take as a WAV file
// (`velorin ctl audio record FILE.wav`, `velorin run --audio FILE.wav`).
//
// The board appends, the bench reads; sizes are published after the bytes
// they cover. The memory outlives board resets, as the bench keeps it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#define SIM_TAPE_MAGIC 0x45504154u  // "TAPE"
#define SIM_TAPE_MAX_TAKES 64u
#define SIM_TAPE_DATA_OFFSET 8192u
#define SIM_TAPE_CAPACITY (128u << 20)  // sample bytes

struct sim_audio_take_t {
    uint32_t boot;  // the board's start it belongs to
    uint32_t rate;
    uint8_t bits;
    uint8_t channels;
    uint64_t start_ns;  // board time when it started
    uint64_t offset;    // of its first byte in the data
    std::atomic<uint64_t> bytes;
    std::atomic<uint32_t> underruns;
    std::atomic<uint32_t> blocks;
};

struct sim_audio_tape_t {
    uint32_t magic;
    std::atomic<uint32_t> takes;
    std::atomic<uint64_t> used;
    std::atomic<uint64_t> lost;  // bytes not kept: the tape or the take table was full
    sim_audio_take_t take[SIM_TAPE_MAX_TAKES];
};

static_assert(sizeof(sim_audio_tape_t) <= SIM_TAPE_DATA_OFFSET, "the tape's header fits before its data");

// The bench: a new, empty tape (a descriptor for the board process).
int sim_audio_tape_create();
sim_audio_tape_t *sim_audio_tape_map(int fd);
void sim_audio_tape_clear(sim_audio_tape_t *tape);
uint8_t *sim_audio_tape_data(sim_audio_tape_t *tape);
// Take k as the bytes of a WAV file, and written as one; false with a
// reason on failure.
bool sim_audio_tape_wav(sim_audio_tape_t *tape, uint32_t k, std::string *out, std::string *error);
bool sim_audio_tape_write_wav(sim_audio_tape_t *tape, uint32_t k, const std::string &path, std::string *error);
// One line per take: index, start, time, format, length, underruns.
std::string sim_audio_tape_status(sim_audio_tape_t *tape);

// The board: the bench's tape (descriptor fd), or a private one without a
// bench.
bool sim_audio_tape_attach(int fd);
sim_audio_tape_t *sim_audio_tape();
