// The effect framework: buffers, the input, the pull loop and the sample
// formats.
#include "shared-module/audiodelays/effect.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-module/synthio/block.h"

// Sets up the part shared by the effects. The ops, the base fields and the null pointers come
// before the first allocation, because a failed one runs audiodelays_effect_deinit, which reads
// the ops and the base.
void audiodelays_effect_init(audiodelays_effect_t *self, const audiodelays_effect_ops_t *ops, uint32_t buffer_size,
                             uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count,
                             uint32_t sample_rate) {
    uint32_t frame = (uint32_t)channel_count * (bits_per_sample / 8);
    self->ops = ops;
    // Rounded down to whole frames: 514 bytes of 16-bit stereo, 4 bytes a frame, become 512.
    self->buffer_len = buffer_size - buffer_size % frame;
    self->base.sample_rate = sample_rate;
    self->base.bits_per_sample = bits_per_sample;
    self->base.samples_signed = samples_signed;
    self->base.channel_count = channel_count;
    self->base.single_buffer = false;
    self->base.max_buffer_length = self->buffer_len;
    // The index is flipped before a buffer is filled, so the first one made is buffer 0.
    self->last_buf_idx = 1;
    self->busy = false;
    self->loop = false;
    self->more_data = false;
    self->sample = VX_OBJ_NULL;
    self->sample_remaining_buffer = nullptr;
    self->sample_buffer_length = 0;
    self->read_count = self->left_read_count = self->right_read_count = 0;
    self->buffer[0] = self->buffer[1] = nullptr;
    self->work = nullptr;
    self->buffer[0] = static_cast<uint8_t *>(audiodelays_effect_alloc(self, self->buffer_len));
    self->buffer[1] = static_cast<uint8_t *>(audiodelays_effect_alloc(self, self->buffer_len));
    // Two halves of AUDIODELAYS_CHUNK_FRAMES stereo frames, 16 bits a sample: converted input
    // first, then output waiting for conversion.
    self->work = static_cast<int16_t *>(audiodelays_effect_alloc(self, 2 * AUDIODELAYS_CHUNK_FRAMES * 2 * 2));
}

// Returns zeroed memory or does not return. The allocation that gives null is used so that the
// effect can be marked as deinited before the error is raised.
void *audiodelays_effect_alloc(audiodelays_effect_t *self, size_t size) {
    // At least one byte is asked for, so that null can only mean failure.
    void *p = m_malloc_maybe(size > 0 ? size : 1);
    if (p == nullptr) {
        audiodelays_effect_deinit(self);
        m_malloc_fail(size);
    }
    memset(p, 0, size);
    return p;
}

// Can be called again: forget runs only while the effect is not yet marked, so that test must come
// before the mark.
void audiodelays_effect_deinit(audiodelays_effect_t *self) {
    if (self->ops != nullptr && !audiosample_deinited(&self->base)) {
        self->ops->forget(self);
    }
    audiosample_mark_deinit(&self->base);
    self->buffer[0] = self->buffer[1] = nullptr;
    self->work = nullptr;
    self->sample = VX_OBJ_NULL;
    self->sample_remaining_buffer = nullptr;
    self->sample_buffer_length = 0;
}

bool audiodelays_effect_deinited(const audiodelays_effect_t *self) {
    return audiosample_deinited(&self->base);
}

void audiodelays_effect_check(const audiodelays_effect_t *self) {
    audiosample_check_for_deinit(&self->base);
}

// Detaches the input only. The effect's own buffers stay, so a delay still rings out.
void audiodelays_effect_stop(audiodelays_effect_t *self) {
    self->sample = VX_OBJ_NULL;
    self->sample_remaining_buffer = nullptr;
    self->sample_buffer_length = 0;
    self->more_data = false;
}

// Tells whether an input is attached, not whether sound is left: it is already false while the
// last echoes fade.
bool audiodelays_effect_playing(const audiodelays_effect_t *self) {
    return self->sample != VX_OBJ_NULL;
}

// The input's next buffer; an input that reports an error is dropped.
static void fetch_input(audiodelays_effect_t *self) {
    uint8_t *buf = nullptr;
    uint32_t len = 0;
    audioio_get_buffer_result_t r = audiosample_get_buffer(self->sample, false, 0, &buf, &len);
    if (r == GET_BUFFER_ERROR || buf == nullptr) {
        audiodelays_effect_stop(self);
        return;
    }
    self->sample_remaining_buffer = buf;
    // Counted in samples over all channels, not in frames: 1024 bytes of 16-bit stereo are 512.
    self->sample_buffer_length = len / (self->base.bits_per_sample / 8);
    // False means that this buffer is the last; fill_buffer acts on it only once the buffer is
    // used up.
    self->more_data = r == GET_BUFFER_MORE_DATA;
}

// The match is checked before any field changes. The first buffer is fetched right away, so an
// input that fails at once is already detached on return.
void audiodelays_effect_play(audiodelays_effect_t *self, vx_obj_t sample, bool loop) {
    audiosample_must_match(&self->base, sample, false);
    self->sample = sample;
    self->loop = loop;
    self->more_data = false;
    self->sample_buffer_length = 0;
    audiosample_reset_buffer(sample, false, 0);
    fetch_input(self);
}

// n input samples as signed values: 16-bit signed samples are used in place
// when aligned, everything else is converted into tmp.
static const int16_t *load_input(const audiodelays_effect_t *self, const uint8_t *src, uint32_t n, int16_t *tmp) {
    if (self->base.bits_per_sample == 16) {
        if (self->base.samples_signed) {
            if (((uintptr_t)src & 1) == 0) {
                return reinterpret_cast<const int16_t *>(src);
            }
            memcpy(tmp, src, n * 2);
            return tmp;
        }
        for (uint32_t i = 0; i < n; i++) {
            uint16_t v;
            memcpy(&v, src + 2 * i, 2);
            // Flipping the top bit moves the unsigned middle, 0x8000, to 0.
            tmp[i] = (int16_t)(v ^ 0x8000);
        }
    } else if (self->base.samples_signed) {
        for (uint32_t i = 0; i < n; i++) {
            tmp[i] = (int8_t)src[i];
        }
    } else {
        for (uint32_t i = 0; i < n; i++) {
            // 8-bit samples keep their own scale, -128..127, and are not widened to 16 bits.
            tmp[i] = (int16_t)(src[i] - 128);
        }
    }
    return tmp;
}

// n processed samples into the output bytes in the effect's format; 8-bit
// values are held within -128..127.
static void store_output(const audiodelays_effect_t *self, const int16_t *v, uint8_t *dst, uint32_t n) {
    // Signed 16-bit output is written in place by fill_buffer, so this branch only has to make
    // unsigned samples.
    if (self->base.bits_per_sample == 16) {
        uint16_t *d = reinterpret_cast<uint16_t *>(dst);
        for (uint32_t i = 0; i < n; i++) {
            d[i] = (uint16_t)(v[i] ^ 0x8000);
        }
        return;
    }
    const int32_t offset = self->base.samples_signed ? 0 : 128;
    for (uint32_t i = 0; i < n; i++) {
        // A value of -5 becomes 123 unsigned and stays the byte 0xFB signed.
        dst[i] = (uint8_t)(audiodelays_clamp8(v[i]) + offset);
    }
}

// One output buffer. An input buffer that comes back empty leaves the rest of
// the output buffer to be made as without input (the input stays attached
// and is asked again next time), so that a looping empty input cannot hold
// the loop.
static void fill_buffer(audiodelays_effect_t *self, uint8_t *out) {
    const uint32_t bytes = self->base.bits_per_sample / 8;
    const uint32_t channels = self->base.channel_count;
    const uint32_t total = self->buffer_len / bytes;
    const bool direct = bytes == 2 && self->base.samples_signed;
    int16_t *in_tmp = self->work;
    int16_t *out_tmp = self->work + AUDIODELAYS_CHUNK_FRAMES * 2;
    bool starved = false;
    uint32_t pos = 0;
    while (pos < total) {
        // Asks for more only when the last buffer is used up, and not again for this output buffer
        // once one came back empty.
        if (self->sample != VX_OBJ_NULL && self->sample_buffer_length == 0 && !starved) {
            // The used-up buffer was the last: a looping input is rewound, any other is detached.
            if (!self->more_data) {
                if (self->loop) {
                    audiosample_reset_buffer(self->sample, false, 0);
                } else {
                    audiodelays_effect_stop(self);
                }
            }
            // Tested again because the stop above may have cleared the sample; fetch_input can
            // clear it too, hence the same test in the next lines.
            if (self->sample != VX_OBJ_NULL) {
                fetch_input(self);
                starved = self->sample != VX_OBJ_NULL && self->sample_buffer_length == 0;
            }
        }
        const bool has_input = self->sample != VX_OBJ_NULL && self->sample_buffer_length > 0;
        // n counts samples and is the least of what the output still needs, what the work area
        // holds and what the input has left. With 512 to go and 100 in the input, it is 100.
        uint32_t n = total - pos;
        if (n > AUDIODELAYS_CHUNK_FRAMES * channels) {
            n = AUDIODELAYS_CHUNK_FRAMES * channels;
        }
        if (has_input && n > self->sample_buffer_length) {
            n = self->sample_buffer_length;
        }
        // Ticked by the chunk's frames before process, which reads the parameters from the blocks.
        shared_bindings_synthio_lfo_tick(self->base.sample_rate, (uint16_t)(n / channels));
        const int16_t *in = has_input ? load_input(self, self->sample_remaining_buffer, n, in_tmp) : nullptr;
        int16_t *o = direct ? reinterpret_cast<int16_t *>(out) + pos : out_tmp;
        // An input buffer may end in mid-frame, so process is told which channel the chunk starts
        // with.
        self->ops->process(self, in, o, n, (uint8_t)(pos % channels));
        if (!direct) {
            store_output(self, out_tmp, out + pos * bytes, n);
        }
        if (has_input) {
            self->sample_remaining_buffer += n * bytes;
            self->sample_buffer_length -= n;
        }
        pos += n;
    }
}

static audioio_get_buffer_result_t effect_get_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel,
                                                     uint8_t **buffer, uint32_t *buffer_length) {
    audiodelays_effect_t *self = VX_OBJ_TO_PTR<audiodelays_effect_t>(self_in);
    // Set only around fill_buffer, which pulls from the input; the error makes the caller in the
    // loop drop this source.
    if (self->busy) {
        // Reached again through its own input: a loop of sources.
        *buffer = nullptr;
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    if (!single_channel_output) {
        channel = 0;
    }
    uint32_t *count = channel == 1 ? &self->right_read_count : &self->left_read_count;
    // A channel that has caught up with read_count makes the next buffer; the other then gets the
    // same one. Left asks first: 0 == 0, so a buffer is made and both its count and read_count
    // become 1. Right still has 0 and shares that buffer.
    if (self->read_count == *count) {
        // The two buffers alternate, so the one handed out before stays intact while the next is
        // filled.
        self->last_buf_idx ^= 1;
        self->busy = true;
        fill_buffer(self, self->buffer[self->last_buf_idx]);
        self->busy = false;
        self->read_count++;
    }
    (*count)++;
    uint8_t *out = self->buffer[self->last_buf_idx];
    if (channel == 1 && self->base.channel_count == 2) {
        // Samples are interleaved, so the right channel starts one sample in.
        out += self->base.bits_per_sample / 8;
    }
    *buffer = out;
    *buffer_length = self->buffer_len;
    // The effect never reports an end: without input it goes on with silence or its own tail.
    return GET_BUFFER_MORE_DATA;
}

static void effect_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audiodelays_effect_t *self = VX_OBJ_TO_PTR<audiodelays_effect_t>(self_in);
    if (single_channel_output && channel == 1) {
        // One reset serves both channels; a second would wipe what the first channel had already
        // begun.
        return;
    }
    memset(self->buffer[0], 0, self->buffer_len);
    memset(self->buffer[1], 0, self->buffer_len);
    self->ops->clear(self);
    // The counts go back together, since a buffer is made only when a channel's count equals
    // read_count.
    self->read_count = self->left_read_count = self->right_read_count = 0;
}

const audiosample_p_t audiodelays_effect_proto = {
    VX_QSTR_protocol_audiosample, effect_reset_buffer, effect_get_buffer};

// Returns the delay once it is in range and at least one frame long, so that the effect's line is
// not empty.
uint32_t audiodelays_validate_max_delay(vx_int_t max_delay_ms, vx_int_t lo, vx_int_t hi, uint32_t sample_rate) {
    vx_arg_validate_int_range(max_delay_ms, lo, hi, VX_QSTR_max_delay_ms);
    if (audiodelays_ms_to_frames(sample_rate, (vx_float_t)max_delay_ms) == 0) {
        vx_int_t least = max_delay_ms;
        // Counts up from the refused value to the first whole millisecond that gives a frame, so
        // the message can name the least delay for this sample rate.
        while (audiodelays_ms_to_frames(sample_rate, (vx_float_t)least) == 0) {
            least++;
        }
        vx_raise_ValueError_varg(VX_ERROR_TEXT("%q must be >= %d"), VX_QSTR_max_delay_ms, (int)least);
    }
    return (uint32_t)max_delay_ms;
}
