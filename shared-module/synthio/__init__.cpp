// The synthesis core: voices, envelopes and the rendering of one block.
//
// All per-sample work is integer: 16.16 phase accumulators stepping through
// the waveform (wrapping by one subtraction, valid because a step is at most
// half the waveform), Q15 gains, a 32-bit mixing accumulator on the stack and
// a soft knee that keeps twelve voices at full level within 16 bits.
#include "shared-module/synthio/__init__.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objseq.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"
#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/Note.h"

// Notes live in a fixed set of channels, each with an envelope state, phase accumulators and the
// gain last used. Pressing and releasing edit this table; synthio_synth_synthesize walks it for a
// block, plans each sounding voice, adds it to a shared 32-bit mix, compresses the mix to 16 bits
// and then advances the envelopes. A level of zero is the sign that a voice has ended, and its
// channel is freed at the next render. Two output buffers alternate, and a second reader of the
// same block gets the stored result. The table below holds the frequencies in Hz of MIDI notes 120
// to 131, from which lower octaves are shifted down.
const uint16_t synthio_notes[12] = {8372, 8870, 9397, 9956, 10548, 11175, 11840, 12544, 13290, 14080, 14917, 15804};
// Entry i is (2^(i/12) - 1) x 32768, the part above unity of a bend by i semitones. The thirteenth
// entry lets the interpolation read k + 1 when k is 11.
const uint16_t synthio_pitch_bend_table[13] = {
    0, 1948, 4013, 6200, 8517, 10972, 13573, 16329, 19248, 22341, 25618, 29090, 32768};

static const int16_t square_wave[] = {-32768, 32767};

#define KNEE 28000
#define KNEE_SLOPE 735

// ---- Waveforms and envelopes ----------------------------------------------------

void synthio_synth_parse_waveform(vx_buffer_info_t *bufinfo, vx_obj_t obj) {
    if (obj == vx_const_none) {
        bufinfo->buf = const_cast<int16_t *>(square_wave);
        bufinfo->len = sizeof square_wave;
        bufinfo->typecode = 'h';
        return;
    }
    // Checks run on a local copy, so the caller's description stays unchanged when one of them
    // raises.
    vx_buffer_info_t info;
    vx_get_buffer_raise(obj, &info, VX_BUFFER_READ);
    if (info.typecode != 'h') {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be array of type 'h'"), VX_QSTR_waveform);
    }
    // len counts bytes, hence the halving to get samples.
    vx_arg_validate_length_range(info.len / 2, 2, SYNTHIO_WAVEFORM_SIZE, VX_QSTR_waveform);
    *bufinfo = info;
}

void synthio_synth_parse_envelope(vx_obj_t obj) {
    if (obj != vx_const_none) {
        vx_arg_validate_type(obj, &synthio_envelope_type, VX_QSTR_envelope);
    }
}

// Level change per 256 samples that covers difference in time seconds.
static int16_t envelope_rate(vx_float_t time, int32_t difference, uint32_t sample_rate) {
    vx_float_t samples = (vx_float_t)sample_rate * time;
    int32_t n;
    // The test is negated so that a NaN, which fails every comparison, takes this branch too and
    // does not reach the integer conversion.
    if (!(samples < (vx_float_t)(1 << 30))) {
        // Far longer than any level difference needs (or not a number).
        n = 1 << 30;
    } else {
        n = (int32_t)lroundf(samples);
    }
    // A time that rounds to zero samples gives the largest step, which crosses the whole range at
    // once, and avoids dividing by zero.
    if (n == 0) {
        return 32767;
    }
    int32_t mag = difference < 0 ? -difference : difference;
    // Levels go up to 32767, so the product fits 32 bits. Reaching 32767 in 0.1 s at 48000 Hz
    // means n = 4800 and a rate of 8388352 / 4800 = 1747, or 19 steps of 256 samples.
    int32_t rate = (mag * 256) / n;
    // At least 1, or a long time would round to no movement and the envelope would stay in its
    // phase forever.
    if (rate < 1) {
        rate = 1;
    } else if (rate > 32767) {
        rate = 32767;
    }
    return (int16_t)(difference < 0 ? -rate : rate);
}

static uint16_t envelope_level(vx_float_t f) {
    vx_float_t v = floorf(f);
    // Negated so that NaN becomes 0 along with the negative values.
    if (!(v >= 0)) {
        return 0;
    }
    return v > 32767 ? 32767 : (uint16_t)v;
}

void synthio_envelope_definition_set(synthio_envelope_definition_t *def, vx_obj_t obj, uint32_t sample_rate) {
    // Without an envelope a note reaches full level in one step, holds it, and drops to zero one
    // step after its release.
    if (obj == vx_const_none) {
        def->attack_level = 32767;
        def->sustain_level = 32767;
        def->attack_step = 32767;
        def->decay_step = -32767;
        def->release_step = -32767;
        return;
    }
    // The fields are read by position: attack, decay and release time, then attack and sustain
    // level. The type was checked by synthio_synth_parse_envelope.
    vx_obj_tuple_t *env = VX_OBJ_TO_PTR<vx_obj_tuple_t>(obj);
    vx_float_t attack_time = vx_obj_get_float(env->items[0]);
    vx_float_t decay_time = vx_obj_get_float(env->items[1]);
    vx_float_t release_time = vx_obj_get_float(env->items[2]);
    vx_float_t attack_level = vx_obj_get_float(env->items[3]);
    vx_float_t sustain_level = vx_obj_get_float(env->items[4]);
    // With attack and sustain levels of 0.5, the attack level becomes 16383 and the sustain level
    // 8191, a quarter of full scale.
    def->attack_level = envelope_level(attack_level * 32767);
    // The sustain level is relative to the attack level.
    def->sustain_level = envelope_level(sustain_level * 32767 * attack_level);
    def->attack_step = envelope_rate(attack_time, def->attack_level, sample_rate);
    def->decay_step = (int16_t)-envelope_rate(decay_time, def->attack_level - def->sustain_level, sample_rate);
    // The release time is measured from the sustain level. When that is 0 the attack level stands
    // in, since a difference of 0 would give the minimum rate of 1 and a very long fade for a note
    // released early.
    def->release_step = (int16_t)-envelope_rate(
        release_time, def->sustain_level ? def->sustain_level : def->attack_level, sample_rate);
}

void synthio_envelope_state_step(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def,
                                 size_t n) {
    // Samples short of a full 256 carry over to the next call: from a substep of 0, n = 300 makes
    // one step and leaves 44.
    state->substep = (uint16_t)(state->substep + n);
    while (state->substep >= 256) {
        state->substep -= 256;
        // Worked on in 32 bits, because adding a step of up to 32767 to a level could overflow 16
        // bits before the limits below apply.
        int32_t level = state->level;
        switch (state->state) {
            case SYNTHIO_ENVELOPE_STATE_ATTACK:
                level += def->attack_step;
                // Overshoot is cut to the target before the phase changes, so the decay starts
                // exactly at the attack level.
                if (level >= def->attack_level) {
                    level = def->attack_level;
                    state->state = SYNTHIO_ENVELOPE_STATE_DECAY;
                }
                break;
            case SYNTHIO_ENVELOPE_STATE_DECAY:
                level += def->decay_step;
                if (level <= def->sustain_level) {
                    level = def->sustain_level;
                    state->state = SYNTHIO_ENVELOPE_STATE_SUSTAIN;
                }
                break;
            case SYNTHIO_ENVELOPE_STATE_SUSTAIN:
                break;
            case SYNTHIO_ENVELOPE_STATE_RELEASE:
                level += def->release_step;
                // Held at 0, the value by which synthio_synth_synthesize recognises a finished
                // voice.
                if (level < 0) {
                    level = 0;
                }
                break;
        }
        state->level = (int16_t)level;
    }
}

// A fresh envelope already has its first step, so the first block sounds.
void synthio_envelope_state_init(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def) {
    state->level = 0;
    state->substep = 0;
    state->state = SYNTHIO_ENVELOPE_STATE_ATTACK;
    // At level 0 the next render would take the note for a finished one and free its channel
    // before it had sounded.
    synthio_envelope_state_step(state, def, SYNTHIO_MAX_DUR);
}

// ---- Voices ------------------------------------------------------------------------

static bool is_note_obj(vx_obj_t note) {
    return vx_obj_is_type(note, &synthio_note_type);
}

// A Note with an envelope of its own uses that; Notes without one and plain note numbers share the
// synth's. It is looked up again for each block, so a changed envelope also reaches notes already
// sounding.
static const synthio_envelope_definition_t *voice_envelope(synthio_synth_t *synth, vx_obj_t note) {
    if (is_note_obj(note)) {
        synthio_note_obj_t *n = VX_OBJ_TO_PTR<synthio_note_obj_t>(note);
        if (n->envelope_obj != vx_const_none) {
            return &n->envelope_def;
        }
    }
    return &synth->global_envelope_definition;
}

int synthio_span_find_channel_with_note(synthio_synth_t *synth, vx_obj_t note) {
    // When note is None this finds a free channel, as free channels hold None.
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        if (synth->span.note_obj[chan] == note) {
            return chan;
        }
    }
    // A real note that was not found ends here; the search below serves requests for a channel to
    // reuse.
    if (note != vx_const_none) {
        return -1;
    }
    int best = -1;
    int32_t best_level = INT32_MAX;
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        // Takes the quietest fading voice, where cutting it off is heard least: of fading levels
        // 900 and 300 the second is chosen. Held notes are not taken, so the result is -1 when all
        // channels are held.
        if (synthio_span_note_is_releasing(synth, chan) && synth->envelope_state[chan].level < best_level) {
            best = chan;
            best_level = synth->envelope_state[chan].level;
        }
    }
    return best;
}

bool synthio_span_note_is_releasing(synthio_synth_t *synth, int chan) {
    return synth->span.note_obj[chan] != vx_const_none &&
           synth->envelope_state[chan].state == SYNTHIO_ENVELOPE_STATE_RELEASE;
}

void synthio_span_change_note(synthio_synth_t *synth, vx_obj_t old_note, vx_obj_t new_note) {
    // Pressing a note that already has a channel restarts it there, so one note does not fill two
    // channels.
    if (new_note != vx_const_none) {
        int chan = synthio_span_find_channel_with_note(synth, new_note);
        if (chan != -1) {
            synthio_envelope_state_t *st = &synth->envelope_state[chan];
            // A voice still sounding climbs again from its present level and keeps its phase,
            // which avoids a jump in the output. At level 0 there is nothing to continue, so it
            // starts afresh.
            if (st->level != 0) {
                st->state = SYNTHIO_ENVELOPE_STATE_ATTACK;
            } else {
                synthio_envelope_state_init(st, voice_envelope(synth, new_note));
                synth->accum[chan] = 0;
            }
            return;
        }
    }
    // For a press old_note is None, so this asks for a free or fading channel; for a release it
    // finds the note itself. With no match the request is dropped.
    int chan = synthio_span_find_channel_with_note(synth, old_note);
    if (chan == -1) {
        return;
    }
    if (new_note == vx_const_none) {
        synth->envelope_state[chan].state = SYNTHIO_ENVELOPE_STATE_RELEASE;
        return;
    }
    // Installs the note, possibly over a fading one. active_loudness is left as it was, so
    // render_voice moves from the old gain to the new one at a zero crossing.
    synth->span.note_obj[chan] = new_note;
    synthio_envelope_state_init(&synth->envelope_state[chan], voice_envelope(synth, new_note));
    synth->accum[chan] = 0;
}

// ---- Life cycle ----------------------------------------------------------------------

void synthio_synth_init(synthio_synth_t *synth, uint32_t sample_rate, int channel_count, vx_obj_t waveform_obj,
                        vx_obj_t envelope_obj) {
    // Both arguments are checked before the buffers are allocated.
    synthio_synth_parse_waveform(&synth->waveform_bufinfo, waveform_obj);
    synthio_synth_parse_envelope(envelope_obj);
    synth->waveform_obj = waveform_obj;
    synth->filter_obj = vx_const_none;
    // In bytes: two per sample for each output channel.
    synth->buffer_length = (uint16_t)(SYNTHIO_MAX_DUR * 2 * channel_count);
    // With two buffers, the block handed out last stays intact while the next is rendered.
    synth->buffers[0] = static_cast<int16_t *>(m_malloc(synth->buffer_length));
    synth->buffers[1] = static_cast<int16_t *>(m_malloc(synth->buffer_length));
    synth->base.channel_count = (uint8_t)channel_count;
    synth->base.sample_rate = sample_rate;
    synth->base.bits_per_sample = 16;
    synth->base.samples_signed = 1;
    synth->base.single_buffer = false;
    synth->base.max_buffer_length = synth->buffer_length;
    // No second reader is waiting, so the first request renders a block.
    synth->other_channel = SYNTHIO_NO_CHANNEL;
    synth->buffer_index = 0;
    synth->other_buffer_index = 0;
    synth->last_buffer_length = 0;
    // Must follow the assignment of base.sample_rate, from which the envelope steps are computed.
    synthio_synth_envelope_set(synth, envelope_obj);
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        synth->span.note_obj[chan] = vx_const_none;
        synth->accum[chan] = 0;
        synth->ring_accum[chan] = 0;
        synth->envelope_state[chan] = {0, 0, SYNTHIO_ENVELOPE_STATE_ATTACK};
        synth->active_loudness[chan][0] = synth->active_loudness[chan][1] = 0;
    }
    // Renders have length 0 until the owner sets a duration.
    synth->span.dur = 0;
}

void synthio_synth_deinit(synthio_synth_t *synth) {
    // A null first buffer is also the mark that synthio_synth_deinited tests. Clearing the object
    // references lets the garbage collector reclaim what they held.
    synth->buffers[0] = nullptr;
    synth->buffers[1] = nullptr;
    synth->waveform_obj = vx_const_none;
    synth->envelope_obj = vx_const_none;
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        synth->span.note_obj[chan] = vx_const_none;
    }
    audiosample_mark_deinit(&synth->base);
}

bool synthio_synth_deinited(const synthio_synth_t *synth) {
    return synth->buffers[0] == nullptr;
}

void synthio_synth_envelope_set(synthio_synth_t *synth, vx_obj_t envelope_obj) {
    // Raises on a wrong type before the current envelope is touched.
    synthio_synth_parse_envelope(envelope_obj);
    synth->envelope_obj = envelope_obj;
    synthio_envelope_definition_set(&synth->global_envelope_definition, envelope_obj, synth->base.sample_rate);
}

void synthio_synth_reset_buffer(synthio_synth_t *synth, bool single_channel_output, uint8_t channel) {
    // For single-channel readers the reset of channel 0 does the work; a second one for channel 1
    // could discard a block already rendered for it. Notes and phases survive a reset.
    if (single_channel_output && channel == 1) {
        return;
    }
    synth->other_channel = SYNTHIO_NO_CHANNEL;
}

// ---- Frequencies --------------------------------------------------------------

// A step beyond 32 bits is held at the largest one, which any waveform finds
// above its Nyquist limit, rather than wrapped round to a small one.
static uint32_t dds_limit(uint64_t dds) {
    return dds > UINT32_MAX ? UINT32_MAX : (uint32_t)dds;
}

uint32_t synthio_frequency_convert_scaled_to_dds(uint64_t frequency_scaled, int32_t dds_span, uint32_t sample_rate) {
    // The step is frequency x loop length / sample rate in 16.16, rounded to nearest by adding
    // half the divisor. For 440 Hz, a loop of 100 samples and 48000 Hz: 28835840 x 100 / 48000
    // gives 60075, about 0.917 samples.
    return dds_limit((frequency_scaled * (uint64_t)dds_span + sample_rate / 2) / sample_rate);
}

int32_t synthio_pitch_bend(int32_t f, int32_t bend) {
    // bend counts octaves with 15 fraction bits. k is the whole semitone within the octave, 0 to
    // 11, and t the 16-bit fraction between it and the next.
    int k = ((bend & 0x7FFF) * 24) >> 16;
    uint32_t t = (uint32_t)(bend * 24) & 0xFFFF;
    // Interpolates between two table entries and adds unity, giving a factor from 1 to 2 with 15
    // fraction bits.
    uint32_t m = ((t * synthio_pitch_bend_table[k + 1] + synthio_pitch_bend_table[k] * (65535 - t)) >> 16) + 32768;
    // Whole octaves go into the shift, rounded down so that the factor stays at 1 or more. A bend
    // of -16384, half an octave down, gives k = 6, t = 0, m = 46340 and a shift of 16: f x 0.707.
    int shift = 15 - (bend >> 15);
    int64_t r = ((int64_t)f * m) >> shift;
    // Large upward bends are held at the maximum so that they don't wrap to a negative frequency.
    return r > INT32_MAX ? INT32_MAX : (int32_t)r;
}

// ---- Rendering ----------------------------------------------------------------------

// What one voice plays in a block: its waveform between start and end, the
// phase step, the ring waveform when ring modulation is on, and the note's
// filter with its state.
struct voice_plan_t {
    const int16_t *wave;
    uint32_t off, lim;  // start << 16, end << 16
    uint32_t dds;
    // Null when ring modulation is off; the three ring values below are then not to be used.
    const int16_t *ring;
    uint32_t ring_off, ring_lim, ring_dds;
    int32_t loudness[2];
    // Null for an unfiltered voice, in which case filter_state is not set.
    const synthio_biquad_t *filter;
    biquad_filter_state *filter_state;
};

// Loop bounds of a note's own waveform of len samples: start in 0..len-1,
// end in start+1..len, fractions truncated.
static void waveform_bounds(const synthio_block_slot_t *lo_slot, const synthio_block_slot_t *hi_slot, uint32_t len,
                            uint32_t *start, uint32_t *end) {
    *start = (uint32_t)synthio_block_slot_get_limited(lo_slot, 0, (vx_float_t)(len - 1));
    *end = (uint32_t)synthio_block_slot_get_limited(hi_slot, (vx_float_t)(*start + 1), (vx_float_t)len);
}

// Places the accumulator inside the loop again when the bounds moved below it.
static inline uint32_t accum_fix(uint32_t acc, uint32_t off, uint32_t lim) {
    // With off 10, lim 20 and acc 25 the result is 15. A phase below off is left alone, so a note
    // started at phase 0 plays the samples before its loop once and then stays in the loop.
    return acc >= lim ? off + (acc - off) % (lim - off) : acc;
}

// The plan for a voice; false when it stays silent this block (its step
// would pass the Nyquist limit).
static bool plan_voice(synthio_synth_t *synth, int chan, voice_plan_t *p) {
    vx_obj_t note = synth->span.note_obj[chan];
    uint32_t sample_rate = synth->base.sample_rate;
    int32_t level = synth->envelope_state[chan].level;
    // Both sides start from the envelope level; synthio_note_step scales them for a Note.
    p->loudness[0] = p->loudness[1] = level;
    p->ring = nullptr;
    p->filter = nullptr;
    uint32_t start = 0;
    uint32_t end = (uint32_t)(synth->waveform_bufinfo.len / 2);
    p->wave = static_cast<const int16_t *>(synth->waveform_bufinfo.buf);
    if (!is_note_obj(note)) {
        vx_int_t k = VX_OBJ_SMALL_INT_VALUE(note);
        // The table is ten octaves above note 0, so a shift of k / 12 + 6 yields 16.16 Hz times
        // the waveform length. Note 69 takes 14080 << 11, which is 440 x 65536. The product needs
        // 64 bits.
        uint64_t scaled = ((uint64_t)end * synthio_notes[k % 12]) << (k / 12 + 6);
        p->dds = dds_limit((scaled + sample_rate / 2) / sample_rate);
    } else {
        synthio_note_obj_t *n = VX_OBJ_TO_PTR<synthio_note_obj_t>(note);
        // Runs before the ring part below, which reads the ring_frequency_bent that this call
        // updates.
        uint32_t f = synthio_note_step(n, (int32_t)sample_rate, SYNTHIO_MAX_DUR, p->loudness);
        if (n->waveform_buf.buf != nullptr) {
            p->wave = static_cast<const int16_t *>(n->waveform_buf.buf);
            waveform_bounds(&n->waveform_loop_start, &n->waveform_loop_end, (uint32_t)(n->waveform_buf.len / 2),
                &start, &end);
        }
        // One pass through the loop is one period, so a shorter loop needs a smaller step for the
        // same pitch.
        p->dds = synthio_frequency_convert_scaled_to_dds(f, (int32_t)(end - start), sample_rate);
        if (n->ring_frequency_scaled != 0 && n->ring_waveform_buf.buf != nullptr) {
            uint32_t ring_start, ring_end;
            waveform_bounds(&n->ring_waveform_loop_start, &n->ring_waveform_loop_end,
                (uint32_t)(n->ring_waveform_buf.len / 2), &ring_start, &ring_end);
            p->ring_dds = synthio_frequency_convert_scaled_to_dds(
                (uint32_t)n->ring_frequency_bent, (int32_t)(ring_end - ring_start), sample_rate);
            // The step must stay within half the loop actually played.
            if (p->ring_dds <= ((ring_end - ring_start) << 16) / 2) {
                // ring is set last of all conditions: a ring step that is too large leaves it
                // null, and the note plays without modulation instead of falling silent.
                p->ring = static_cast<const int16_t *>(n->ring_waveform_buf.buf);
                p->ring_off = ring_start << 16;
                p->ring_lim = ring_end << 16;
            }
        }
    }
    p->off = start << 16;
    p->lim = end << 16;
    // Wrapping by one subtraction relies on this limit. A two-sample waveform spans 131072, so its
    // largest step is 65536, reached at 24000 Hz when the sample rate is 48000.
    if (p->dds > (p->lim - p->off) / 2) {
        return false;
    }
    // The filter of a sounding note follows its inputs.
    if (is_note_obj(note)) {
        synthio_note_obj_t *n = VX_OBJ_TO_PTR<synthio_note_obj_t>(note);
        if (n->filter_obj != vx_const_none) {
            synthio_biquad_t *filter = VX_OBJ_TO_PTR<synthio_biquad_t>(n->filter_obj);
            // Brings the coefficients up to date before render_voice uses them; voices rejected
            // above don't get this far.
            common_hal_synthio_biquad_tick(filter);
            p->filter = filter;
            p->filter_state = &n->filter_state;
        }
    }
    return true;
}

// One voice into the mixing accumulator. The gain in use changes to the new
// loudness only at a zero sample or a change of sign, so that a change never
// clicks; whatever has not changed by the end of the block changes then. A
// voice with a filter renders its block first and filters it before mixing.
template <bool STEREO, bool RING, bool FILTER>
static void render_voice(synthio_synth_t *synth, int chan, const voice_plan_t *p, int32_t *mix, size_t n) {
    // Loop bounds may have moved since the last block, so the stored phase is fitted to them
    // first.
    uint32_t acc = accum_fix(synth->accum[chan], p->off, p->lim);
    const uint32_t span = p->lim - p->off;
    const uint32_t lim = p->lim, dds = p->dds;
    const int16_t *wave = p->wave;
    uint32_t racc = 0, rspan = 0, rlim = 0, rdds = 0;
    const int16_t *ring = p->ring;
    if (RING) {
        racc = accum_fix(synth->ring_accum[chan], p->ring_off, p->ring_lim);
        rspan = p->ring_lim - p->ring_off;
        rlim = p->ring_lim;
        rdds = p->ring_dds;
    }
    int16_t *active = synth->active_loudness[chan];
    int32_t gl = active[0], gr = active[1];
    bool pending = gl != p->loudness[0] || gr != p->loudness[1];
    int32_t prev = 0;  // the last non-zero sample of this block
    size_t i = 0;
    // Advances before it reads, and changes the phases as it goes, so it must be called exactly
    // once per output sample and in order.
    auto next = [&]() -> int32_t {
        acc += dds;
        if (acc >= lim) {
            acc -= span;
        }
        int32_t s = wave[acc >> 16];
        if (RING) {
            racc += rdds;
            if (racc >= rlim) {
                racc -= rspan;
            }
            s = (s * ring[racc >> 16]) / 32768;
            // Needed for one case: -32768 x -32768 / 32768 is 32768, one above the 16-bit range.
            if (s > 32767) {
                s = 32767;
            }
        }
        return s;
    };
    // Shrinks to one unused element in versions without a filter, to save stack.
    int32_t filtered[FILTER ? SYNTHIO_MAX_DUR : 1];
    if (FILTER) {
        for (size_t k = 0; k < n; k++) {
            filtered[k] = next();
        }
        // Filtering the whole block first lets the zero-crossing search below see the samples that
        // are really mixed.
        synthio_biquad_filter_samples(p->filter, p->filter_state, filtered, n);
    }
    auto sample = [&](size_t k) -> int32_t {
        return FILTER ? filtered[k] : next();
    };
    // |sample x gain| is at most 2^30, so the scaled value needs no limit.
    auto add = [&](size_t k, int32_t s) {
        if (STEREO) {
            // Dividing by 65536 rather than 32768 halves the voice, so one at full level peaks
            // near 16383 and leaves headroom for others. Mono output uses the left gain alone.
            mix[2 * k] += (s * gl) / 65536;
            mix[2 * k + 1] += (s * gr) / 65536;
        } else {
            mix[k] += (s * gl) / 65536;
        }
    };
    if (pending) {
        for (; i < n; i++) {
            int32_t s = sample(i);
            // The exclusive or is negative when the two signs differ. prev is 0 until a sample has
            // been seen, so the first one can't count as a sign change.
            if (s == 0 || (prev != 0 && (prev ^ s) < 0)) {
                gl = p->loudness[0];
                gr = p->loudness[1];
                // The crossing sample already uses the new gain, and the increment makes the plain
                // loop below continue after it.
                add(i++, s);
                break;
            }
            add(i, s);
            prev = s;
        }
    }
    for (; i < n; i++) {
        add(i, sample(i));
    }
    // The phase is kept for the next block, so the waveform runs on without a break.
    synth->accum[chan] = acc;
    if (RING) {
        synth->ring_accum[chan] = racc;
    }
    active[0] = (int16_t)p->loudness[0];
    active[1] = (int16_t)p->loudness[1];
}

typedef void (*render_voice_fun)(synthio_synth_t *synth, int chan, const voice_plan_t *p, int32_t *mix, size_t n);

// Choosing a ready-made version for the voice keeps the stereo, ring and filter tests out of the
// sample loops.
template <bool STEREO>
static render_voice_fun pick_render_of(bool ring, bool filter) {
    if (ring) {
        return filter ? render_voice<STEREO, true, true> : render_voice<STEREO, true, false>;
    }
    return filter ? render_voice<STEREO, false, true> : render_voice<STEREO, false, false>;
}

static render_voice_fun pick_render(bool stereo, bool ring, bool filter) {
    return stereo ? pick_render_of<true>(ring, filter) : pick_render_of<false>(ring, filter);
}

void synthio_synth_synthesize(synthio_synth_t *synth, uint8_t **buffer, uint32_t *buffer_length, uint8_t channel) {
    // The other channel of a block already rendered: its samples lie interleaved in the same
    // buffer, so its pointer starts one sample further for channel 1. Rendering again would
    // advance notes and phases twice.
    if (channel == synth->other_channel) {
        *buffer = reinterpret_cast<uint8_t *>(synth->buffers[synth->other_buffer_index] + channel);
        *buffer_length = synth->last_buffer_length;
        return;
    }
    // LFOs advance before the voices are planned, because planning reads the block slots they may
    // feed.
    shared_bindings_synthio_lfo_tick(synth->base.sample_rate, SYNTHIO_MAX_DUR);
    // A request for the same channel again does not match this and renders the next block.
    synth->other_channel = (uint8_t)(1 - channel);
    synth->buffer_index ^= 1;
    synth->other_buffer_index = synth->buffer_index;
    size_t n = synth->span.dur < SYNTHIO_MAX_DUR ? synth->span.dur : SYNTHIO_MAX_DUR;
    synth->span.dur = (uint32_t)(synth->span.dur - n);
    const bool stereo = synth->base.channel_count == 2;
    const size_t count = n * synth->base.channel_count;
    int32_t mix[SYNTHIO_MAX_DUR * 2];
    memset(mix, 0, count * sizeof mix[0]);

    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        if (synth->span.note_obj[chan] == vx_const_none) {
            continue;
        }
        // Frees voices that have faded out, before planning can use them. A note whose envelope
        // settles at a sustain level of 0 is also dropped here.
        if (synth->envelope_state[chan].level == 0) {
            synth->span.note_obj[chan] = vx_const_none;
            continue;
        }
        voice_plan_t plan;
        // A voice too high to play is skipped but keeps its channel, and can sound again when its
        // pitch comes down.
        if (!plan_voice(synth, chan, &plan)) {
            continue;
        }
        render_voice_fun render = pick_render(stereo, plan.ring != nullptr, plan.filter != nullptr);
        render(synth, chan, &plan, mix, n);
    }

    // The soft knee: beyond +-28000 the slope is 735/65536.
    int16_t *out = synth->buffers[synth->buffer_index];
    for (size_t i = 0; i < count; i++) {
        int32_t s = mix[i];
        // 40000 becomes 28000 + (12000 x 735 >> 16) = 28134. The shift rounds down, so -40000
        // becomes -28135.
        if (s > KNEE) {
            s = KNEE + (((s - KNEE) * KNEE_SLOPE) >> 16);
        } else if (s < -KNEE) {
            s = -KNEE + (((s + KNEE) * KNEE_SLOPE) >> 16);
        }
        out[i] = (int16_t)s;
    }

    // Envelopes step after the mix, so a level holds for a whole block and the new one counts from
    // the next. Voices skipped as too high are stepped too, and can finish their release unheard.
    for (int chan = 0; chan < SYNTHIO_MAX_CHANNELS; chan++) {
        vx_obj_t note = synth->span.note_obj[chan];
        if (note != vx_const_none) {
            synthio_envelope_state_step(&synth->envelope_state[chan], voice_envelope(synth, note), n);
        }
    }
    // A length in bytes covering both channels, stored because the second reader is given the same
    // value.
    synth->last_buffer_length = (uint16_t)(count * 2);
    *buffer = reinterpret_cast<uint8_t *>(out);
    *buffer_length = synth->last_buffer_length;
}
