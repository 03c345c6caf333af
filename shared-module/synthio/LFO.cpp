// synthio.LFO: the phase step of one block, its limits, and the table lookup
// with linear interpolation.
#include "shared-module/synthio/LFO.h"

#include <cmath>

#include "py/runtime.h"
#include "shared-module/synthio/__init__.h"

static const int16_t triangle[] = {0, 32767, 0, -32767};

// The last phase a one-shot LFO reaches: 1 - 1/32768.
#define ONCE_LIMIT (1.0f - 1.0f / 32768)

void common_hal_synthio_lfo_set_waveform(synthio_lfo_obj_t *self, vx_obj_t waveform) {
    if (waveform == vx_const_none) {
        self->waveform_bufinfo.buf = const_cast<int16_t *>(triangle);
        self->waveform_bufinfo.len = sizeof triangle;
        self->waveform_bufinfo.typecode = 'h';
    } else {
        synthio_synth_parse_waveform(&self->waveform_bufinfo, waveform);
    }
    self->waveform_obj = waveform;
}

// One block: the phase moves by rate * seconds per block and the waveform is
// read there. A one-shot LFO stays within 0..ONCE_LIMIT whatever its rate and
// phase offset; a looping one wraps to 0..1 (a phase that rounds to 1, or is
// not a number, is 0), so that the lookup never leaves the table.
static vx_float_t lfo_tick(vx_obj_t self_in) {
    synthio_lfo_obj_t *self = VX_OBJ_TO_PTR<synthio_lfo_obj_t>(self_in);
    vx_float_t rate = synthio_block_slot_get(&self->rate);
    vx_float_t phase_offset = synthio_block_slot_get(&self->phase_offset);
    vx_float_t acc = rate * synthio_global_rate_scale + self->accum + phase_offset;
    if (self->once) {
        if (!(acc >= 0)) {
            acc = 0;
        } else if (acc > ONCE_LIMIT) {
            acc = ONCE_LIMIT;
        }
    } else if (!std::isfinite(acc)) {
        acc = 0;
    } else {
        acc -= floorf(acc);
        if (acc >= 1) {
            acc = 0;
        }
    }
    self->accum = acc - phase_offset;

    const int16_t *wave = static_cast<const int16_t *>(self->waveform_bufinfo.buf);
    size_t len = self->waveform_bufinfo.len / 2;
    // A one-shot LFO that interpolates ends on the last sample as the end of
    // its last segment; one that does not gives every sample, the last
    // included, an equal share of the phase, as a looping one does.
    vx_float_t position = (vx_float_t)(len - (self->once && self->interpolate)) * acc;
    size_t idx = (size_t)position;
    if (idx >= len) {
        idx = len - 1;
    }
    vx_float_t v = wave[idx];
    if (self->interpolate) {
        size_t next = idx + 1;
        if (next >= len) {
            next = self->once ? idx : 0;
        }
        vx_float_t frac = position - (vx_float_t)idx;
        v = wave[next] * frac + (1 - frac) * v;
    }
    return synthio_block_slot_get(&self->offset) + (v / 32768) * synthio_block_slot_get(&self->scale);
}

static void lfo_retrigger(vx_obj_t self_in) {
    VX_OBJ_TO_PTR<synthio_lfo_obj_t>(self_in)->accum = 0;
}

const synthio_block_proto_t synthio_lfo_block_proto = {VX_QSTR_synthio_block, lfo_tick, lfo_retrigger};

void synthio_block_evaluate_at_rest(vx_obj_t block) {
    synthio_global_rate_scale = 0;
    synthio_block_base_t *base = VX_OBJ_TO_PTR<synthio_block_base_t>(block);
    base->last_tick = synthio_global_tick;
    base->value = synthio_block_get_proto(block)->tick(block);
}
