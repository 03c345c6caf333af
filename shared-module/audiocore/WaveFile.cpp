// WaveFile: the RIFF/WAVE header, rewinding and streaming.
#include "shared-module/audiocore/WaveFile.h"

#include <cstring>

#include "py/misc.h"
#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/stream.h"

// Parses a WAV header, then streams the data chunk through two alternating buffers. Construction
// checks the format, walks the chunks to the data, sets up the buffers and leaves the file at the
// first data byte. After that get_buffer reads from the file only when the calling channel has
// used up what was read; otherwise it returns a buffer already filled. The file position,
// bytes_remaining and read_count are shared by both channels, while each channel has its own count
// of buffers taken.
#define WAV_DEFAULT_BUFFER 256
#define WAV_FORMAT_PCM 1
#define WAV_FORMAT_EXTENSIBLE 0xFFFE

static uint16_t le16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

static uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Reads up to n bytes; the count read, or -1 on a read error.
static int32_t wav_read(vx_obj_t file, void *buf, uint32_t n) {
    int errcode;
    // A file that ends early is no error here: the count simply comes back smaller than n, and the
    // callers compare it.
    vx_uint_t got = vx_stream_read_exactly(file, buf, n, &errcode);
    return got == VX_STREAM_ERROR ? -1 : (int32_t)got;
}

static bool wav_seek(vx_obj_t file, uint32_t pos) {
    int errcode;
    return vx_stream_seek(file, (vx_off_t)pos, 0, &errcode) >= 0;
}

// Reads exactly n header bytes: a read error raises OSError EIO; false when
// the file ends first.
static bool wav_read_header(vx_obj_t file, void *buf, uint32_t n) {
    int32_t got = wav_read(file, buf, n);
    if (got < 0) {
        vx_raise_OSError(VX_EIO);
    }
    return (uint32_t)got == n;
}

void common_hal_audioio_wavefile_construct(audioio_wavefile_obj_t *self, vx_obj_t file, uint8_t *buffer,
                                           size_t buffer_size) {
    self->file = file;
    uint8_t head[16];
    if (!wav_seek(file, 0)) {
        vx_raise_OSError(VX_EIO);
    }
    // The 16 bytes are "RIFF", a 4-byte size that is not checked, "WAVE" and the id "fmt ", so the
    // format chunk has to come first.
    if (!wav_read_header(file, head, 16) || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVEfmt ", 8) != 0) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_file);
    }
    uint8_t word[4];
    if (!wav_read_header(file, word, 4)) {
        vx_raise_ValueError(VX_ERROR_TEXT("Invalid format chunk size"));
    }
    // The PCM fields fill 16 bytes; the two longer forms add the
    // extension size (18) and the extensible layout (40).
    uint32_t fmt_size = le32(word);
    // The upper limit also keeps the read below within the 40 bytes of fmt.
    if (fmt_size < 16 || fmt_size > 40) {
        vx_raise_ValueError(VX_ERROR_TEXT("Invalid format chunk size"));
    }
    // Zeroed because a short chunk fills only part of it: with fmt_size 16, the fields from offset
    // 16 on read as 0 instead of stack garbage.
    uint8_t fmt[40] = {};
    if (!wav_read_header(file, fmt, fmt_size)) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_file);
    }
    uint16_t audio_format = le16(fmt + 0);
    uint16_t num_channels = le16(fmt + 2);
    uint32_t sample_rate = le32(fmt + 4);
    uint16_t bits_per_sample = le16(fmt + 14);
    uint16_t extra_params = le16(fmt + 16);
    uint16_t valid_bits = le16(fmt + 18);
    uint16_t extended_format = le16(fmt + 24);
    // Only a 40-byte chunk may carry a format tag other than PCM here, and the test for that size
    // below then insists on the extensible tag with PCM inside.
    bool ok = (fmt_size == 40 || audio_format == WAV_FORMAT_PCM) && (num_channels == 1 || num_channels == 2) &&
              (bits_per_sample == 8 || bits_per_sample == 16) && sample_rate >= 1;
    if (fmt_size == 18 && extra_params != 0) {
        ok = false;
    }
    if (fmt_size == 40 &&
        (audio_format != WAV_FORMAT_EXTENSIBLE || extended_format != WAV_FORMAT_PCM || valid_bits != bits_per_sample)) {
        ok = false;
    }
    if (!ok) {
        vx_raise_ValueError(VX_ERROR_TEXT("Format not supported"));
    }
    self->base.bits_per_sample = (uint8_t)bits_per_sample;
    self->base.sample_rate = sample_rate;
    self->base.channel_count = (uint8_t)num_channels;
    // WAV stores 8-bit samples unsigned, with silence at 128, and 16-bit samples signed.
    self->base.samples_signed = bits_per_sample > 8;
    self->base.max_buffer_length = 512;
    self->base.single_buffer = false;

    // Every chunk is padded to an even length; the data chunk may come after
    // any amount of other chunks.
    uint32_t pos = 20 + fmt_size + (fmt_size & 1);
    // With a 16-byte format chunk pos starts at 36: 12 bytes of RIFF header, 8 of chunk header and
    // 16 of body. A file without a data chunk ends the loop with OSError once a chunk header
    // cannot be read.
    for (;;) {
        uint8_t chunk[8];
        if (!wav_seek(file, pos) || !wav_read_header(file, chunk, 8)) {
            vx_raise_OSError(VX_EIO);
        }
        uint32_t size = le32(chunk + 4);
        pos += 8;
        if (memcmp(chunk, "data", 4) == 0) {
            self->file_length = size;
            self->data_start = pos;
            break;
        }
        // Computed in 64 bits because size comes from the file and could wrap a 32-bit sum,
        // sending the walk backwards. A chunk of 11 bytes whose body starts at 44 leads to 44 + 11
        // + 1 = 56.
        uint64_t next = (uint64_t)pos + size + (size & 1);
        if (next > 0x7FFFFFFF) {
            vx_raise_OSError(VX_EIO);
        }
        pos = (uint32_t)next;
    }

    if (buffer != nullptr) {
        // Both halves must have equal size, so the last byte of an odd-sized buffer stays unused.
        self->len = (uint32_t)(buffer_size / 2);
        self->buffer = buffer;
        self->second_buffer = buffer + self->len;
    } else {
        self->len = WAV_DEFAULT_BUFFER;
        self->buffer = static_cast<uint8_t *>(m_malloc_maybe_without_collect(self->len));
        if (self->buffer == nullptr) {
            // Marks the half-built object as deinitialised before the allocation failure is
            // raised, so that later use of it is refused.
            common_hal_audioio_wavefile_deinit(self);
            m_malloc_fail(WAV_DEFAULT_BUFFER);
        }
        self->second_buffer = static_cast<uint8_t *>(m_malloc_maybe_without_collect(self->len));
        if (self->second_buffer == nullptr) {
            common_hal_audioio_wavefile_deinit(self);
            m_malloc_fail(WAV_DEFAULT_BUFFER);
        }
    }
    self->buffer_length = 0;
    self->second_buffer_length = 0;
    self->buffer_index = 0;
    self->bytes_remaining = self->file_length;
    self->read_count = 0;
    self->left_read_count = 0;
    self->right_read_count = 0;
    wav_seek(file, self->data_start);
}

// Drops the buffers and marks the sample unusable; the file is not closed here.
void common_hal_audioio_wavefile_deinit(audioio_wavefile_obj_t *self) {
    self->buffer = nullptr;
    self->second_buffer = nullptr;
    audiosample_mark_deinit(&self->base);
}

static void wavefile_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audioio_wavefile_obj_t *self = VX_OBJ_TO_PTR<audioio_wavefile_obj_t>(self_in);
    // Both channels share one file position, so only the left channel's reset rewinds. A second
    // rewind from the right channel would throw away what the left may have read in between.
    if (single_channel_output && channel == 1) {
        return;
    }
    // buffer_index is not reset with the counters, so filling goes on with whichever buffer is
    // next. The choice of buffer in wavefile_get_buffer allows for that.
    self->bytes_remaining = self->file_length;
    wav_seek(self->file, self->data_start);
    self->read_count = 0;
    self->left_read_count = 0;
    self->right_read_count = 0;
}

// The last read of the data ends on a whole frame (a multiple of 4 bytes):
// 8-bit data is padded with silence (128); 16-bit data first drops a lone
// trailing byte, which is half a sample, then pads with zero samples.
static uint32_t wav_pad_tail(audioio_wavefile_obj_t *self, uint8_t *buf, uint32_t length) {
    if (length % 4 == 0) {
        return length;
    }
    // Rounds up to a multiple of 4. For 8-bit data, 6 bytes become 8 with two bytes of 128. For
    // 16-bit data, 7 bytes are first cut to 6, and bytes 6 and 7 are then zeroed.
    uint32_t padded = (length + 3) & ~3u;
    if (self->base.bits_per_sample == 8) {
        memset(buf + length, 128, padded - length);
    } else {
        length &= ~1u;
        memset(buf + length, 0, padded - length);
    }
    return padded;
}

static audioio_get_buffer_result_t wavefile_get_buffer(vx_obj_t self_in, bool single_channel_output,
                                                       uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    audioio_wavefile_obj_t *self = VX_OBJ_TO_PTR<audioio_wavefile_obj_t>(self_in);
    if (!single_channel_output) {
        // A consumer of interleaved data counts as the left channel, whatever channel it passed.
        channel = 0;
    }
    uint32_t channel_read_count = channel == 1 ? self->right_read_count : self->left_read_count;
    // Equal counts mean this channel has taken every buffer read so far. A channel that is behind
    // gets a stored buffer instead, but it may be at most two reads behind, since a third read
    // overwrites the one it is due.
    bool need_more_data = self->read_count == channel_read_count;
    // The data is used up only for a channel that has caught up; one still behind goes on to
    // collect its stored buffer.
    if (self->bytes_remaining == 0 && need_more_data) {
        *buffer = nullptr;
        *buffer_length = 0;
        return GET_BUFFER_DONE;
    }
    if (need_more_data) {
        uint32_t n = self->len < self->bytes_remaining ? self->len : self->bytes_remaining;
        uint8_t *dst = (self->buffer_index & 1) ? self->second_buffer : self->buffer;
        // A short read and a read error (-1) both differ from n. The counters have not moved yet
        // at this point.
        if (wav_read(self->file, dst, n) != (int32_t)n) {
            *buffer = nullptr;
            *buffer_length = 0;
            return GET_BUFFER_ERROR;
        }
        self->bytes_remaining -= n;
        if (self->bytes_remaining == 0) {
            n = wav_pad_tail(self, dst, n);
        }
        if (self->buffer_index & 1) {
            self->second_buffer_length = n;
        } else {
            self->buffer_length = n;
        }
        self->buffer_index++;
        self->read_count++;
    }
    // The buffer due was filled when buffer_index stood at buffer_index - read_count +
    // channel_read_count, and the XOR gives the low bit of that. Say a rewind leaves buffer_index
    // at 3: the next read fills second_buffer and makes the counts 4 and 1. The left channel, at
    // 0, gets 1 ^ 4 ^ 0 = 5, which is odd and selects second_buffer.
    if (((self->read_count ^ self->buffer_index ^ channel_read_count) & 1) == 0) {
        *buffer = self->buffer;
        *buffer_length = self->buffer_length;
    } else {
        *buffer = self->second_buffer;
        *buffer_length = self->second_buffer_length;
    }
    if (channel == 1) {
        // The right channel's samples lie one sample into each interleaved frame: 1 byte for 8-bit
        // data, 2 for 16-bit.
        self->right_read_count++;
        *buffer += self->base.bits_per_sample / 8;
    } else {
        self->left_read_count++;
    }
    return self->bytes_remaining > 0 ? GET_BUFFER_MORE_DATA : GET_BUFFER_DONE;
}

const audiosample_p_t audioio_wavefile_proto = {
    VX_QSTR_protocol_audiosample, wavefile_reset_buffer, wavefile_get_buffer};
