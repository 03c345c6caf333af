// synthio.MidiTrack: a mono sample source that plays the events of one
// standard MIDI track through the synthesis core.
#pragma once

#include "shared-module/synthio/__init__.h"

struct synthio_miditrack_obj_t {
    synthio_synth_t synth;
    const uint8_t *track;  // the track's event bytes (after the chunk header), owned
    uint32_t track_len;
    uint32_t pos;  // read position
    int32_t error_location;  // -1: no error
    uint32_t tempo;  // ticks per second
    uint8_t running_status;  // the last channel message's status, 0 after none
    audioio_get_buffer_result_t last_result;
};

extern const vx_obj_type_t synthio_miditrack_type;
extern const audiosample_p_t synthio_miditrack_proto;

// Plays track (track_len bytes on the Python heap, which the track keeps) at
// tempo ticks per second.
void common_hal_synthio_miditrack_construct(synthio_miditrack_obj_t *self, const uint8_t *track, uint32_t track_len,
                                            uint32_t tempo, uint32_t sample_rate, vx_obj_t waveform_obj,
                                            vx_obj_t envelope_obj);
void common_hal_synthio_miditrack_deinit(synthio_miditrack_obj_t *self);
bool common_hal_synthio_miditrack_deinited(synthio_miditrack_obj_t *self);
void common_hal_synthio_miditrack_set_tempo(synthio_miditrack_obj_t *self, uint32_t tempo);

// The track of a standard MIDI file of format 0 with one track, as a
// MidiTrack: OSError EIO on a read error, ValueError "Invalid file" for
// anything that is not such a file (a division of 0 included).
vx_obj_t synthio_miditrack_from_file(vx_obj_t file, uint32_t sample_rate, vx_obj_t waveform_obj,
                                     vx_obj_t envelope_obj);
