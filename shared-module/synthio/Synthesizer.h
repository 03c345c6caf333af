// synthio.Synthesizer: a sample source that renders the notes pressed on it
// through the synthesis core.
#pragma once

#include "shared-module/synthio/__init__.h"

struct synthio_synthesizer_obj_t {
    synthio_synth_t synth;
    vx_obj_t blocks;  // a list of blocks evaluated every block
};

extern const audiosample_p_t synthio_synthesizer_proto;

void common_hal_synthio_synthesizer_construct(synthio_synthesizer_obj_t *self, uint32_t sample_rate,
                                              int channel_count, vx_obj_t waveform_obj, vx_obj_t envelope_obj);
void common_hal_synthio_synthesizer_deinit(synthio_synthesizer_obj_t *self);
bool common_hal_synthio_synthesizer_deinited(synthio_synthesizer_obj_t *self);
void common_hal_synthio_synthesizer_press(synthio_synthesizer_obj_t *self, vx_obj_t note);
void common_hal_synthio_synthesizer_release(synthio_synthesizer_obj_t *self, vx_obj_t note);
void common_hal_synthio_synthesizer_release_all(synthio_synthesizer_obj_t *self);
vx_obj_t common_hal_synthio_synthesizer_get_pressed_notes(synthio_synthesizer_obj_t *self);
vx_obj_t common_hal_synthio_synthesizer_note_info(synthio_synthesizer_obj_t *self, vx_obj_t note);
