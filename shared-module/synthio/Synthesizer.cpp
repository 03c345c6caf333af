// synthio.Synthesizer: pressing and releasing notes, and the sample protocol
// (a synthesizer never ends).
#include "shared-module/synthio/Synthesizer.h"

#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"
#include "shared-module/synthio/Note.h"

// Presses and releases change the core's channel table and envelope states, and sound is made when
// the audio side asks for a buffer. A released note therefore keeps its channel while its envelope
// fades, until a later render finds its level at zero and clears the slot. The buffer request also
// evaluates the list of extra blocks, which exists from construction until deinit.
void common_hal_synthio_synthesizer_construct(synthio_synthesizer_obj_t *self, uint32_t sample_rate,
                                              int channel_count, vx_obj_t waveform_obj, vx_obj_t envelope_obj) {
    synthio_synth_init(&self->synth, sample_rate, channel_count, waveform_obj, envelope_obj);
    self->blocks = vx_obj_new_list(0, nullptr);
}

void common_hal_synthio_synthesizer_deinit(synthio_synthesizer_obj_t *self) {
    synthio_synth_deinit(&self->synth);
    // The buffer callback tests for deinit before it dereferences this list.
    self->blocks = VX_OBJ_NULL;
}

bool common_hal_synthio_synthesizer_deinited(synthio_synthesizer_obj_t *self) {
    return synthio_synth_deinited(&self->synth);
}

void common_hal_synthio_synthesizer_press(synthio_synthesizer_obj_t *self, vx_obj_t note) {
    // A Note's envelope steps must fit this synth's rate before the channel change below, which
    // takes the first envelope step from them. Other notes use the synth's own definition.
    if (vx_obj_is_type(note, &synthio_note_type)) {
        synthio_note_start(VX_OBJ_TO_PTR<synthio_note_obj_t>(note), (int32_t)self->synth.base.sample_rate);
    }
    synthio_span_change_note(&self->synth, vx_const_none, note);
}

void common_hal_synthio_synthesizer_release(synthio_synthesizer_obj_t *self, vx_obj_t note) {
    // A note that holds no channel is not found, and the release does nothing.
    synthio_span_change_note(&self->synth, note, vx_const_none);
}

void common_hal_synthio_synthesizer_release_all(synthio_synthesizer_obj_t *self) {
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        if (self->synth.span.note_obj[chan] != vx_const_none) {
            // The note object stays in place so that the voice can fade; synthio_synth_synthesize
            // clears it at level zero.
            self->synth.envelope_state[chan].state = SYNTHIO_ENVELOPE_STATE_RELEASE;
        }
    }
}

vx_obj_t common_hal_synthio_synthesizer_get_pressed_notes(synthio_synthesizer_obj_t *self) {
    vx_obj_t notes[SYNTHIO_MAX_CHANNELS];
    size_t n = 0;
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        // Fading notes still occupy a channel but no longer count as pressed.
        if (self->synth.span.note_obj[chan] != vx_const_none && !synthio_span_note_is_releasing(&self->synth, chan)) {
            notes[n++] = self->synth.span.note_obj[chan];
        }
    }
    return vx_obj_new_tuple(n, notes);
}

vx_obj_t common_hal_synthio_synthesizer_note_info(synthio_synthesizer_obj_t *self, vx_obj_t note) {
    // None has to be caught here, because the search takes None as a request for a free or
    // reusable channel and would return that one.
    int chan = note == vx_const_none ? -1 : synthio_span_find_channel_with_note(&self->synth, note);
    vx_obj_t items[2];
    if (chan < 0) {
        items[0] = vx_const_none;
        items[1] = vx_obj_new_float(0);
    } else {
        const synthio_envelope_state_t *st = &self->synth.envelope_state[chan];
        items[0] = synthio_envelope_state_obj(st->state);
        // Scales the level to 0..1: 32767 gives 1.0. A fading note is still reported until its
        // channel is cleared.
        items[1] = vx_obj_new_float(st->level / 32767.0f);
    }
    return vx_obj_new_tuple(2, items);
}

static void synthesizer_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    synthio_synthesizer_obj_t *self = VX_OBJ_TO_PTR<synthio_synthesizer_obj_t>(self_in);
    synthio_synth_reset_buffer(&self->synth, single_channel_output, channel);
}

static audioio_get_buffer_result_t synthesizer_get_buffer(vx_obj_t self_in, bool single_channel_output,
                                                          uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    synthio_synthesizer_obj_t *self = VX_OBJ_TO_PTR<synthio_synthesizer_obj_t>(self_in);
    if (synthio_synth_deinited(&self->synth)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    // Rendering subtracts its samples from dur, so refilling it here gives a full block each time
    // and the stream does not run out.
    self->synth.span.dur = SYNTHIO_MAX_DUR;
    synthio_synth_synthesize(&self->synth, buffer, buffer_length, single_channel_output ? channel : 0);
    // Blocks nobody reads still run once per block.
    vx_obj_list_t *blocks = VX_OBJ_TO_PTR<vx_obj_list_t>(self->blocks);
    for (size_t i = 0; i < blocks->len; i++) {
        // A temporary slot is enough, since the value is dropped and the evaluation itself is what
        // matters. Objects without the block protocol are passed over.
        synthio_block_slot_t slot = {blocks->items[i]};
        if (synthio_block_get_proto(slot.obj) != nullptr) {
            synthio_block_slot_get(&slot);
        }
    }
    return GET_BUFFER_MORE_DATA;
}

const audiosample_p_t synthio_synthesizer_proto = {
    VX_QSTR_protocol_audiosample, synthesizer_reset_buffer, synthesizer_get_buffer};
