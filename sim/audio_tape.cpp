// The audio tape: shared memory, and its takes as WAV files.
#include "sim/audio_tape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "sim/board.h"

namespace {

// Creates and maps a fixed-size memory region with a header of counters and take records, followed
// by sample bytes at a fixed offset. One side creates the descriptor and maps it, and the other
// attaches to the same descriptor, so both see the same memory. The readers go from the take count
// to a take's record and from there to its bytes, which they turn into a WAV image or a line of
// status. The pointer below belongs to the attaching side and is separate from the one the bench
// keeps.
constexpr size_t TAPE_SIZE = SIM_TAPE_DATA_OFFSET + (size_t)SIM_TAPE_CAPACITY;

sim_audio_tape_t *g_tape;

sim_audio_tape_t *map_fd(int fd) {
    void *p = mmap(nullptr, TAPE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    return p == MAP_FAILED ? nullptr : (sim_audio_tape_t *)p;
}

void put32(std::string *out, uint32_t v) {
    // WAV fields are little-endian, so the bytes are laid out by shifts, whatever the host's
    // order.
    char b[4] = {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
    out->append(b, 4);
}

void put16(std::string *out, uint16_t v) {
    char b[2] = {(char)v, (char)(v >> 8)};
    out->append(b, 2);
}

}  // namespace

int sim_audio_tape_create() {
    int fd = memfd_create("velorin-audio", 0);
    if (fd < 0 || ftruncate(fd, (off_t)TAPE_SIZE) != 0) {
        return -1;
    }
    sim_audio_tape_t *t = map_fd(fd);
    if (t == nullptr) {
        close(fd);
        return -1;
    }
    // The new memory reads as zeros, so the counters already start at 0 and only the magic has to
    // be set; it stays in the memory file after the unmapping.
    t->magic = SIM_TAPE_MAGIC;
    munmap(t, TAPE_SIZE);
    return fd;
}

sim_audio_tape_t *sim_audio_tape_map(int fd) {
    sim_audio_tape_t *t = map_fd(fd);
    if (t != nullptr && t->magic != SIM_TAPE_MAGIC) {
        munmap(t, TAPE_SIZE);
        return nullptr;
    }
    return t;
}

void sim_audio_tape_clear(sim_audio_tape_t *tape) {
    // Only the counters are reset; the take records and sample bytes stay until they are
    // overwritten.
    tape->takes.store(0);
    tape->used.store(0);
    tape->lost.store(0);
}

uint8_t *sim_audio_tape_data(sim_audio_tape_t *tape) {
    return (uint8_t *)tape + SIM_TAPE_DATA_OFFSET;
}

bool sim_audio_tape_wav(sim_audio_tape_t *tape, uint32_t k, std::string *out, std::string *error) {
    // The count may exceed the number of records, so both limits are checked before indexing.
    if (k >= tape->takes.load(std::memory_order_acquire) || k >= SIM_TAPE_MAX_TAKES) {
        *error = "no such take";
        return false;
    }
    const sim_audio_take_t &t = tape->take[k];
    uint64_t bytes = t.bytes.load(std::memory_order_acquire);
    // Leaves room for the header and pad byte, so the 32-bit sizes below cannot overflow.
    if (bytes > 0xFFFFFFFFull - 44) {
        *error = "the take is too long for a WAV file";
        return false;
    }
    uint32_t block_align = t.channels * (t.bits / 8);
    out->clear();
    out->reserve(44 + bytes + 1);
    *out += "RIFF";
    // Counts everything after the first 8 bytes, padding included: 5 sample bytes give 36 + 5 + 1
    // = 42 in a 50-byte file, while the data chunk's own size stays 5.
    put32(out, (uint32_t)(36 + bytes + (bytes & 1)));
    *out += "WAVEfmt ";
    put32(out, 16);
    // Format 1 is uncompressed PCM.
    put16(out, 1);
    put16(out, t.channels);
    put32(out, t.rate);
    put32(out, t.rate * block_align);
    put16(out, (uint16_t)block_align);
    put16(out, t.bits);
    *out += "data";
    put32(out, (uint32_t)bytes);
    out->append((const char *)sim_audio_tape_data(tape) + t.offset, bytes);
    if (bytes & 1) {
        *out += '\0';
    }
    return true;
}

bool sim_audio_tape_write_wav(sim_audio_tape_t *tape, uint32_t k, const std::string &path, std::string *error) {
    std::string wav;
    if (!sim_audio_tape_wav(tape, k, &wav, error)) {
        return false;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(wav.data(), 1, wav.size(), f) == wav.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // result matters because buffered bytes may fail only when flushed.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        *error = path + ": " + strerror(errno);
    }
    return ok;
}

std::string sim_audio_tape_status(sim_audio_tape_t *tape) {
    std::string out;
    uint32_t n = tape->takes.load(std::memory_order_acquire);
    char line[160];
    for (uint32_t k = 0; k < n && k < SIM_TAPE_MAX_TAKES; k++) {
        const sim_audio_take_t &t = tape->take[k];
        uint64_t bytes = t.bytes.load();
        uint32_t frame = t.channels * (t.bits / 8);
        // A record with no channels or fewer than 8 bits has a frame size of 0, and the test in
        // the arguments then prints 0 frames rather than dividing by zero.
        snprintf(line, sizeof line, "take %u start %u at %llu ns: %u Hz %u-bit %u ch, %llu frames, %u underruns\n", k,
                 t.boot, (unsigned long long)t.start_ns, t.rate, t.bits, t.channels,
                 (unsigned long long)(frame ? bytes / frame : 0), t.underruns.load());
        out += line;
    }
    if (tape->lost.load() != 0) {
        snprintf(line, sizeof line, "lost %llu bytes (the tape was full)\n", (unsigned long long)tape->lost.load());
        out += line;
    }
    return out;
}

bool sim_audio_tape_attach(int fd) {
    // Has to come before the first call of sim_audio_tape, which would otherwise make a private
    // tape that the bench cannot see.
    g_tape = fd >= 0 ? sim_audio_tape_map(fd) : nullptr;
    return g_tape != nullptr;
}

sim_audio_tape_t *sim_audio_tape() {
    if (g_tape == nullptr) {
        // Without a bench: a private tape of the same layout.
        void *p = mmap(nullptr, TAPE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            return nullptr;
        }
        g_tape = (sim_audio_tape_t *)p;
        // Anonymous memory is zeroed too, so this tape starts with no takes; later calls return
        // the same one.
        g_tape->magic = SIM_TAPE_MAGIC;
    }
    return g_tape;
}
