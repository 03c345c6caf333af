// The bench's side of the audio tape: the `audio` control command and the
// recording of a one-program run.
#pragma once

#include <string>

// Creates the tape and registers the `audio` command; returns the tape's
// descriptor for the board process (-1 when it cannot be made).
int sim_audio_bench_init();
// Writes the takes of a run as path (the first), path-1.wav, path-2.wav...
// Returns false with a message on standard error when one cannot be written.
bool sim_audio_bench_save(const std::string &path);
// The bench's tape (null when it could not be made).
struct sim_audio_tape_t;
sim_audio_tape_t *sim_audio_bench_tape();
// The figures of the takes, for --stats.
std::string sim_audio_bench_summary();
