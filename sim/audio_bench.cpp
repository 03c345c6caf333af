// The `audio` control command: what the board's audio interface played, as
// WAV files, and its underruns.
#include "sim/audio_bench.h"

#include <cstdio>
#include <cstdlib>

#include "sim/audio_tape.h"
#include "sim/bench.h"

namespace {

// Holds the bench's mapping of the tape and offers it to the control command, the end-of-run save
// and the summary. Initialisation has to run first, since it sets this pointer; while it is null,
// the command and the save report failure and the summary is empty. Takes are read straight from
// the shared mapping, and the tape functions do the WAV work.
sim_audio_tape_t *g_tape;

bool parse_take(const std::string &s, uint32_t *k) {
    char *end;
    unsigned long v = strtoul(s.c_str(), &end, 10);
    // An empty string also leaves *end at 0, so it needs its own test; "3x" stops at the x and is
    // refused.
    if (s.empty() || *end != 0) {
        return false;
    }
    *k = (uint32_t)v;
    return true;
}

bool cmd_audio(const std::string *w, int n, std::string *reply) {
    if (g_tape == nullptr) {
        *reply = "no audio tape";
        return false;
    }
    if (n == 2 && w[1] == "status") {
        *reply = sim_audio_tape_status(g_tape);
        return true;
    }
    if (n == 2 && w[1] == "clear") {
        sim_audio_tape_clear(g_tape);
        return true;
    }
    if ((n == 3 || n == 4) && w[1] == "record") {
        uint32_t takes = g_tape->takes.load();
        if (takes == 0) {
            *reply = "nothing played yet";
            return false;
        }
        // Zero takes were refused above, so this cannot wrap; it stays the choice when no TAKE is
        // given.
        uint32_t k = takes - 1;
        if (n == 4 && !parse_take(w[3], &k)) {
            *reply = "usage: audio record FILE.wav [TAKE]";
            return false;
        }
        return sim_audio_tape_write_wav(g_tape, k, w[2], reply);
    }
    *reply = "usage: audio status | record FILE.wav [TAKE] | clear";
    return false;
}

}  // namespace

int sim_audio_bench_init() {
    int fd = sim_audio_tape_create();
    if (fd >= 0) {
        g_tape = sim_audio_tape_map(fd);
    }
    // Registered even without a tape, so that the command can answer "no audio tape".
    sim_bench_add_command("audio",
                          "audio status | record FILE.wav [TAKE] | clear: what the I2S output played (takes, "
                          "underruns), as a WAV file (the last take unless TAKE is given)",
                          cmd_audio);
    return g_tape != nullptr ? fd : -1;
}

bool sim_audio_bench_save(const std::string &path) {
    if (g_tape == nullptr) {
        return false;
    }
    uint32_t takes = g_tape->takes.load();
    bool ok = true;
    for (uint32_t k = 0; k < takes && k < SIM_TAPE_MAX_TAKES; k++) {
        std::string name = path;
        if (k > 0) {
            // With out.wav, take 1 goes to out-1.wav; a path without the suffix, such as out, is
            // used whole and also gives out-1.wav.
            std::string stem = path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0
                                   ? path.substr(0, path.size() - 4)
                                   : path;
            name = stem + "-" + std::to_string(k) + ".wav";
        }
        std::string error;
        if (!sim_audio_tape_write_wav(g_tape, k, name, &error)) {
            fprintf(stderr, "velorin: %s\n", error.c_str());
            // A failed take does not stop the later ones from being written.
            ok = false;
        }
    }
    return ok;
}

sim_audio_tape_t *sim_audio_bench_tape() {
    return g_tape;
}

std::string sim_audio_bench_summary() {
    return g_tape != nullptr ? sim_audio_tape_status(g_tape) : std::string();
}
