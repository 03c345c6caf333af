// audiomp3.MP3Decoder: the input buffer and its refills, ID3v2 tags, frame
// sync, and the sample protocol.
//
// Every refill and every restart holds off background callbacks, so that the
// refill callback never runs inside a refill made directly.
#include "shared-module/audiomp3/MP3Decoder.h"

#include <cmath>
#include <cstring>

#include "py/misc.h"
#include "py/moderrno.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/stream.h"

// An ID3v2 header is "ID3", two version bytes, a flags byte and four size bytes. The size does not
// count the header itself, so skip_id3 adds these ten.
#define MP3_ID3_HEADER_BYTES 10
// A refill callback is queued while more than this much of the input is free.
#define MP3_REFILL_FREE_BYTES 512
// Tag bytes an unseekable stream may discard per buffer request.
#define MP3_ID3_DISCARD_PER_CALL (16 * 1024)
// Frames that give no samples (the encoder's information frame, a bit
// reservoir not yet filled) passed over in one buffer request.
#define MP3_EMPTY_FRAMES_PER_CALL 4

// mp3file_fill_cb counts an error or a hang-up as ready, so that the read itself then reports the
// failure or the end.
#define MP3_POLL_ERR 0x0008
#define MP3_POLL_HUP 0x0010

// SYNC_NONE means the stream has ended with no header in what is left, so playback can finish.
// After SYNC_LATER decode_next hands out silence and tries again at the next request.
enum sync_result_t { SYNC_FOUND, SYNC_NONE, SYNC_LATER };

// The unread bytes are those from read_off up to write_off, and read_off <= write_off <= size must
// hold, or this unsigned difference wraps.
static uint32_t inbuf_unread(const audiomp3_mp3file_obj_t *self) {
    return self->inbuf.write_off - self->inbuf.read_off;
}

// Counts the consumed bytes before read_off too, since a refill wins them back by moving the rest
// down. With size 2048, read_off 1500 and write_off 2000, 500 bytes are unread and 1548 free,
// though only 48 lie after write_off.
static uint32_t inbuf_free(const audiomp3_mp3file_obj_t *self) {
    return self->inbuf.size - inbuf_unread(self);
}

// ---- Holding off background work ---------------------------------------------

// background_callback_prevent until the matching allow, which also runs when
// an exception unwinds through the caller.
struct held_off_t {
    // Linked into the list of jump callbacks by hold_off, so the struct must stay in the caller's
    // frame until release.
    nlr_jump_callback_node_t node;
};

static void allow_background(void *ctx) {
    (void)ctx;
    background_callback_allow();
}

static void hold_off(held_off_t *h) {
    nlr_push_jump_callback(&h->node, allow_background);
    background_callback_prevent();
}

static void release(held_off_t *h) {
    (void)h;
    // Passing true runs the popped callback, so allow_background is called here as well as on an
    // exception. The newest node is the one popped, so nested holds must be released in reverse
    // order.
    nlr_pop_jump_callback(true);
}

// ---- The stream ------------------------------------------------------------------

static void stream_set_blocking(audiomp3_mp3file_obj_t *self, bool blocking) {
    // A null first entry means the stream has no settimeout, and its mode is left alone. block_ok
    // remembers the mode last set, which saves a method call on each refill.
    if (self->settimeout_args[0] == VX_OBJ_NULL || self->block_ok == blocking) {
        return;
    }
    // The array is a ready-made call: the method, its object, then the one argument. None waits
    // without limit, 0 does not wait.
    self->settimeout_args[2] = blocking ? vx_const_none : VX_OBJ_NEW_SMALL_INT(0);
    vx_call_method_n_kw(1, 0, self->settimeout_args);
    // Recorded only after the call, so if settimeout raises, the old mode stays on record and the
    // next refill tries again.
    self->block_ok = blocking;
}

// Moves the unread bytes to the front and reads until the buffer is full,
// the stream ends or has nothing now. Read errors raise OSError.
static void inbuf_refill_core(audiomp3_mp3file_obj_t *self, bool blocking) {
    // Unread equals size only when read_off is 0 and write_off is at the end, so there is neither
    // room to fill nor space to win by moving.
    if (self->eof || inbuf_unread(self) == self->inbuf.size) {
        return;
    }
    stream_set_blocking(self, blocking);
    uint32_t unread = inbuf_unread(self);
    // The two ranges may overlap, hence memmove. Pointers into the input taken before a refill are
    // stale afterwards; only the offsets are kept right.
    memmove(self->inbuf.buf, self->inbuf.buf + self->inbuf.read_off, unread);
    self->inbuf.read_off = 0;
    self->inbuf.write_off = unread;
    const vx_stream_p_t *proto = vx_get_stream(self->stream);
    if (proto == nullptr || proto->read == nullptr) {
        // Set before raising, here and for read errors below, so that later refills return at once
        // instead of raising again.
        self->eof = true;
        vx_raise_OSError(VX_EINVAL);
    }
    while (!self->eof && self->inbuf.write_off < self->inbuf.size) {
        int errcode;
        vx_uint_t n = proto->read(self->stream, self->inbuf.buf + self->inbuf.write_off,
            self->inbuf.size - self->inbuf.write_off, &errcode);
        if (n == VX_STREAM_ERROR) {
            // Nothing to read now is not the end: eof stays false and what has arrived so far is
            // kept.
            if (errcode == VX_EAGAIN || errcode == VX_ETIMEDOUT) {
                break;
            }
            self->eof = true;
            vx_raise_OSError(errcode);
        }
        // By the stream protocol a read of zero bytes is the end of the stream. Short reads just
        // go round the loop again.
        if (n == 0) {
            self->eof = true;
            break;
        }
        self->inbuf.write_off += (uint32_t)n;
    }
}

// Also reached from start_stream and mp3file_reset_buffer, which already hold off callbacks, so
// holds nest.
static void inbuf_refill(audiomp3_mp3file_obj_t *self, bool blocking) {
    held_off_t h;
    hold_off(&h);
    inbuf_refill_core(self, blocking);
    release(&h);
}

// Waiting for half the buffer to be free avoids moving the unread bytes for the sake of a small
// read.
static void inbuf_refill_if_half_empty(audiomp3_mp3file_obj_t *self, bool blocking) {
    if (inbuf_free(self) >= self->inbuf.size / 2) {
        inbuf_refill(self, blocking);
    }
}

// Moves the read position to the next frame header. SYNC_LATER: none yet,
// and the stream has nothing more for now.
static sync_result_t find_sync(audiomp3_mp3file_obj_t *self, bool blocking) {
    for (;;) {
        inbuf_refill_if_half_empty(self, blocking);
        uint32_t unread = inbuf_unread(self);
        int off = mp3dec_find_sync(self->inbuf.buf + self->inbuf.read_off, (int)unread);
        if (off >= 0) {
            self->inbuf.read_off += (uint32_t)off;
            // Tops up behind the header found, so that more of its frame is there for the decoder.
            // If the bytes move, read_off moves with them and still points at the header.
            inbuf_refill_if_half_empty(self, blocking);
            return SYNC_FOUND;
        }
        // A header may straddle what has arrived: keep the tail.
        if (unread > 16) {
            // With 700 unread bytes and no header among them, 684 are dropped and 16 kept, which
            // also makes room for the refill below.
            self->inbuf.read_off = self->inbuf.write_off - 16;
        }
        if (self->eof) {
            return SYNC_NONE;
        }
        // Taken after the drop above, so any growth is new data worth another search. If the
        // refill met the end instead, one more round searches what is left before SYNC_NONE is
        // returned.
        uint32_t had = inbuf_unread(self);
        inbuf_refill(self, blocking);
        if (inbuf_unread(self) == had && !self->eof) {
            return SYNC_LATER;
        }
    }
}

// Discards the rest of a tag from a stream that cannot seek past it. A
// non-blocking call discards a bounded amount and stops when the stream has
// nothing more now.
static void id3_discard(audiomp3_mp3file_obj_t *self, bool blocking) {
    // Charged a whole buffer per refill, however little arrives. With a 2048-byte input, a
    // non-blocking call makes at most eight refills before it returns and leaves the rest in
    // id3_remaining.
    uint32_t budget = MP3_ID3_DISCARD_PER_CALL;
    for (;;) {
        uint32_t unread = inbuf_unread(self);
        uint32_t n = unread < self->id3_remaining ? unread : self->id3_remaining;
        self->inbuf.read_off += n;
        self->id3_remaining -= n;
        if (self->id3_remaining == 0) {
            return;
        }
        // The tag claims more than the stream holds. Clearing the count keeps decode_next from
        // giving silence for bytes that will not come.
        if (self->eof) {
            self->id3_remaining = 0;
            return;
        }
        if (!blocking) {
            if (budget == 0) {
                return;
            }
            budget = budget > self->inbuf.size ? budget - self->inbuf.size : 0;
        }
        inbuf_refill(self, blocking);
        // id3_remaining is kept, so the next skip_id3 carries on from here.
        if (inbuf_unread(self) == 0 && !self->eof) {
            return;
        }
    }
}

// Steps over an ID3v2 tag at the read position: seeks past what is not
// buffered, or, when the stream cannot seek, discards it as it arrives.
static void skip_id3(audiomp3_mp3file_obj_t *self, bool blocking) {
    // The read position is still inside an earlier tag, so its bytes must not be examined as a new
    // header.
    if (self->id3_remaining > 0) {
        id3_discard(self, blocking);
        return;
    }
    // Does not wait even in a blocking call; start_stream has made a blocking refill just before.
    // Fewer than ten bytes are taken as no tag.
    inbuf_refill_if_half_empty(self, false);
    if (inbuf_unread(self) < MP3_ID3_HEADER_BYTES) {
        return;
    }
    const uint8_t *p = self->inbuf.buf + self->inbuf.read_off;
    // Besides the letters, a genuine header has no 0xFF version byte, clear low flag bits and size
    // bytes below 0x80. Anything else is left in place for find_sync.
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xFF || p[4] == 0xFF || (p[5] & 0x1F) != 0 ||
        p[6] >= 0x80 || p[7] >= 0x80 || p[8] >= 0x80 || p[9] >= 0x80) {
        return;
    }
    // Each size byte carries seven bits, highest first. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 =
    // 257, and with the header 267 bytes to pass.
    uint32_t len = (((uint32_t)p[6] << 21) | ((uint32_t)p[7] << 14) | ((uint32_t)p[8] << 7) | p[9]) +
                   MP3_ID3_HEADER_BYTES;
    // The stream itself stands after the buffered bytes, so these are used up first and only the
    // remainder is sought past. If a remainder is left, the input is now empty and holds nothing
    // stale after the seek.
    uint32_t buffered = inbuf_unread(self) < len ? inbuf_unread(self) : len;
    self->inbuf.read_off += buffered;
    len -= buffered;
    if (len == 0) {
        return;
    }
    int errcode;
    vx_off_t here = vx_stream_seek(self->stream, 0, 1, &errcode);
    vx_off_t there = here >= 0 ? vx_stream_seek(self->stream, (vx_off_t)len, 1, &errcode) : -1;
    if (here >= 0 && there == here + (vx_off_t)len) {
        return;
    }
    // The seek stopped short. If 5000 bytes were to be passed and the stream moved 3000, the other
    // 2000 are read and discarded.
    if (here >= 0 && there > here && there < here + (vx_off_t)len) {
        len -= (uint32_t)(there - here);
    }
    self->id3_remaining = len;
    id3_discard(self, blocking);
}

// ---- Starting on a stream -----------------------------------------------------

static void start_stream(audiomp3_mp3file_obj_t *self, vx_obj_t stream) {
    held_off_t h;
    // Held through the whole switch, so that the refill callback cannot read into the input while
    // the stream and the offsets are being replaced.
    hold_off(&h);
    self->stream = stream;
    vx_load_method_maybe(stream, VX_QSTR_settimeout, self->settimeout_args);
    self->eof = false;
    self->inbuf.read_off = self->inbuf.write_off = 0;
    self->block_ok = false;
    self->id3_remaining = 0;
    if (self->settimeout_args[0] != VX_OBJ_NULL) {
        // The new stream's mode is unknown, so settimeout is called outright; stream_set_blocking
        // would trust block_ok and might skip it.
        self->block_ok = true;
        self->settimeout_args[2] = vx_const_none;
        vx_call_method_n_kw(1, 0, self->settimeout_args);
    }
    // 255 matches neither channel, so the next request decodes a new frame instead of serving the
    // old stream's buffer.
    self->other_channel = 255;
    inbuf_refill_if_half_empty(self, true);
    skip_id3(self, true);
    find_sync(self, true);
    memset(self->pcm_buffer[0], 0, MP3_PCM_BUFFER_BYTES);
    memset(self->pcm_buffer[1], 0, MP3_PCM_BUFFER_BYTES);
    mp3dec_reset(self->decoder);
    mp3dec_frame_info_t info;
    // Bytes that look like a sync may not be a valid header. Stepping one byte on keeps find_sync
    // from returning the same place again, and the check for unread bytes keeps read_off from
    // passing write_off.
    while (mp3dec_frame_info(self->inbuf.buf + self->inbuf.read_off, (int)inbuf_unread(self), &info) != MP3DEC_OK) {
        if (inbuf_unread(self) > 0) {
            self->inbuf.read_off++;
        }
        if (find_sync(self, true) != SYNC_FOUND) {
            vx_raise_RuntimeError(VX_ERROR_TEXT("Failed to parse MP3 file"));
        }
    }
    self->samples_decoded = 0;
    self->base.sample_rate = info.sample_rate;
    self->base.channel_count = info.channels;
    self->base.bits_per_sample = 16;
    self->base.samples_signed = 1;
    self->base.single_buffer = false;
    // Samples of 16 bits take two bytes each, so 2304 samples make 4608 bytes. The first frame
    // fixes this length for the buffers handed out from the whole stream.
    self->base.max_buffer_length = (uint32_t)info.samples * 2;
    release(&h);
}

void common_hal_audiomp3_mp3file_construct(audiomp3_mp3file_obj_t *self, vx_obj_t stream, uint8_t *buffer,
                                           size_t buffer_size) {
    self->stream = vx_const_none;
    self->settimeout_args[0] = VX_OBJ_NULL;
    self->inbuf_fill_cb = {nullptr, nullptr, nullptr, nullptr};
    // The PCM buffers hold int16_t, so an odd address gives up its first byte.
    if (buffer != nullptr && ((uintptr_t)buffer & 1) != 0) {
        buffer++;
        buffer_size--;
    }
    // A large enough buffer holds both PCM buffers, then the input, which gets all the remainder.
    // A smaller one may still serve for the PCM buffers below, with the input on the heap;
    // otherwise it is not used at all.
    if (buffer != nullptr && buffer_size > 2 * MP3_PCM_BUFFER_BYTES + MP3_INBUF_BYTES) {
        self->pcm_buffer[0] = reinterpret_cast<int16_t *>(buffer);
        self->pcm_buffer[1] = reinterpret_cast<int16_t *>(buffer + MP3_PCM_BUFFER_BYTES);
        self->inbuf.buf = buffer + 2 * MP3_PCM_BUFFER_BYTES;
        self->inbuf.size = (uint32_t)(buffer_size - 2 * MP3_PCM_BUFFER_BYTES);
    } else {
        self->inbuf.buf = static_cast<uint8_t *>(m_malloc_maybe_without_collect(MP3_INBUF_BYTES));
        if (self->inbuf.buf == nullptr) {
            common_hal_audiomp3_mp3file_deinit(self);
            m_malloc_fail(MP3_INBUF_BYTES);
        }
        self->inbuf.size = MP3_INBUF_BYTES;
        if (buffer != nullptr && buffer_size >= 2 * MP3_PCM_BUFFER_BYTES) {
            self->pcm_buffer[0] = reinterpret_cast<int16_t *>(buffer);
            self->pcm_buffer[1] = reinterpret_cast<int16_t *>(buffer + MP3_PCM_BUFFER_BYTES);
        } else {
            for (int i = 0; i < 2; i++) {
                self->pcm_buffer[i] = static_cast<int16_t *>(m_malloc_maybe_without_collect(MP3_PCM_BUFFER_BYTES));
                if (self->pcm_buffer[i] == nullptr) {
                    common_hal_audiomp3_mp3file_deinit(self);
                    m_malloc_fail(MP3_PCM_BUFFER_BYTES);
                }
            }
        }
    }
    self->inbuf.read_off = self->inbuf.write_off = 0;
    self->buffer_index = 0;
    self->other_buffer_index = 0;
    self->decoder = mp3dec_new();
    if (self->decoder == nullptr) {
        common_hal_audiomp3_mp3file_deinit(self);
        vx_raise_msg(&vx_type_MemoryError, VX_ERROR_TEXT("Couldn't allocate decoder"));
    }
    start_stream(self, stream);
}

// Keeps the buffers and the decoder. The sample rate, channel count and buffer length are taken
// afresh from the new stream's first frame.
void common_hal_audiomp3_mp3file_set_file(audiomp3_mp3file_obj_t *self, vx_obj_t stream) {
    start_stream(self, stream);
}

// Also undoes a construction that failed halfway. The null inbuf.buf is the mark that the deinited
// test, and through it a refill callback still queued, goes by.
void common_hal_audiomp3_mp3file_deinit(audiomp3_mp3file_obj_t *self) {
    audiosample_mark_deinit(&self->base);
    mp3dec_free(self->decoder);
    self->decoder = nullptr;
    self->inbuf.buf = nullptr;
    self->inbuf.size = 0;
    self->inbuf.read_off = self->inbuf.write_off = 0;
    self->pcm_buffer[0] = nullptr;
    self->pcm_buffer[1] = nullptr;
    self->stream = vx_const_none;
    self->settimeout_args[0] = VX_OBJ_NULL;
    self->samples_decoded = 0;
}

bool common_hal_audiomp3_mp3file_deinited(audiomp3_mp3file_obj_t *self) {
    return self->inbuf.buf == nullptr;
}

// The root mean square of the samples of the buffer filled last.
float common_hal_audiomp3_mp3file_get_rms_level(audiomp3_mp3file_obj_t *self) {
    const int16_t *s = self->pcm_buffer[self->buffer_index];
    uint32_t n = self->base.max_buffer_length / 2;
    if (n == 0) {
        return 0;
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; i++) {
        // A square is at most 2 to the 30th and fits 32 bits, but the sum needs 64. The channels
        // are taken together: equal numbers of 3000 and -4000 give about 3536.
        sum += (uint64_t)((int32_t)s[i] * s[i]);
    }
    return sqrtf((float)((double)sum / n));
}

uint32_t common_hal_audiomp3_mp3file_get_samples_decoded(audiomp3_mp3file_obj_t *self) {
    return self->samples_decoded;
}

// ---- The sample protocol ---------------------------------------------------------

static void mp3file_fill_cb(void *data);

static void queue_refill(audiomp3_mp3file_obj_t *self) {
    if (inbuf_free(self) > MP3_REFILL_FREE_BYTES) {
        background_callback_add(&self->inbuf_fill_cb, mp3file_fill_cb, self);
    }
}

// Background refill: whenever the stream reports data (or cannot say).
static void mp3file_fill_cb(void *data) {
    audiomp3_mp3file_obj_t *self = static_cast<audiomp3_mp3file_obj_t *>(data);
    // The callback may have been queued before a deinit or before the end was reached.
    if (common_hal_audiomp3_mp3file_deinited(self) || self->eof) {
        return;
    }
    const vx_stream_p_t *proto = vx_get_stream(self->stream);
    bool ready = true;
    if (proto != nullptr && proto->ioctl != nullptr) {
        int errcode;
        vx_uint_t r = proto->ioctl(self->stream, VX_STREAM_POLL, VX_STREAM_POLL_RD | MP3_POLL_ERR | MP3_POLL_HUP,
            &errcode);
        // A stream without ioctl, or whose poll fails, is simply tried; the read is non-blocking
        // where the stream allows it.
        ready = r == VX_STREAM_ERROR || (r & (VX_STREAM_POLL_RD | MP3_POLL_ERR | MP3_POLL_HUP)) != 0;
    }
    if (ready) {
        inbuf_refill(self, false);
    }
    // Queues itself again even when nothing was ready, and so goes on polling until 512 bytes or
    // fewer are free or the stream ends.
    if (!self->eof) {
        queue_refill(self);
    }
}

// Decodes the frame at the read position, reading on once when the frame is
// not all there yet.
static int decode_frame(audiomp3_mp3file_obj_t *self, int16_t *out) {
    for (int attempt = 0;; attempt++) {
        const uint8_t *in = self->inbuf.buf + self->inbuf.read_off;
        int left = (int)inbuf_unread(self);
        int samples;
        int err = mp3dec_decode(self->decoder, &in, &left, out, &samples);
        // The refill moves the unread bytes to the front, so the loop must take in and left anew
        // before decoding again.
        if (err == MP3DEC_ERR_INDATA_UNDERFLOW && attempt == 0 && !self->eof) {
            inbuf_refill(self, false);
            continue;
        }
        // After an underflow the read position stays at the frame, which is tried again once more
        // has arrived. Other results, errors included, move past what the decoder consumed.
        if (err != MP3DEC_ERR_INDATA_UNDERFLOW) {
            self->inbuf.read_off = (uint32_t)(in - self->inbuf.buf);
        }
        return err;
    }
}

// The next frame into out; may raise a stream error.
static audioio_get_buffer_result_t decode_next(audiomp3_mp3file_obj_t *self, int16_t *out, uint32_t *length) {
    uint32_t bytes = self->base.max_buffer_length;
    // A length is written below only for an empty result; otherwise the caller's preset full
    // buffer length stands.
    skip_id3(self, false);
    if (self->id3_remaining > 0) {
        // Still passing over a tag that arrives slowly: silence meanwhile.
        memset(out, 0, bytes);
        return GET_BUFFER_MORE_DATA;
    }
    int err;
    for (int frames = 0;; frames++) {
        // A frame already held by the decoder needs no header from the input, so the search would
        // be wrong to decide the end here.
        sync_result_t sync = mp3dec_has_frame(self->decoder) ? SYNC_FOUND : find_sync(self, false);
        if (sync == SYNC_NONE) {
            memset(out, 0, bytes);
            *length = 0;
            return GET_BUFFER_DONE;
        }
        if (sync == SYNC_LATER) {
            memset(out, 0, bytes);
            return GET_BUFFER_MORE_DATA;
        }
        err = decode_frame(self, out);
        // The first three such frames are passed over; a fourth leaves the loop, which bounds the
        // work of one request.
        if (err == MP3DEC_ERR_MAINDATA_UNDERFLOW && frames + 1 < MP3_EMPTY_FRAMES_PER_CALL) {
            continue;
        }
        break;
    }
    if (err != MP3DEC_OK) {
        memset(out, 0, bytes);
        bool underflow = err == MP3DEC_ERR_INDATA_UNDERFLOW || err == MP3DEC_ERR_MAINDATA_UNDERFLOW;
        // Running short while the stream is still open falls through with the silence just
        // written, so playback continues. At the end, or on a damaged frame, it stops.
        if (self->eof || !underflow) {
            *length = 0;
            // Marks the stream as finished, which is also what lets mp3file_reset_buffer rewind
            // it.
            self->eof = true;
            return underflow ? GET_BUFFER_DONE : GET_BUFFER_ERROR;
        }
    }
    self->samples_decoded += bytes / 2;
    skip_id3(self, false);
    // Looks ahead for another frame so that DONE comes with the last samples rather than with an
    // empty buffer after them. A tag at the end has to be passed first.
    audioio_get_buffer_result_t result = find_sync(self, false) == SYNC_NONE && !mp3dec_has_frame(self->decoder)
                                             ? GET_BUFFER_DONE
                                             : GET_BUFFER_MORE_DATA;
    queue_refill(self);
    return result;
}

static audioio_get_buffer_result_t mp3file_get_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel,
                                                      uint8_t **buffer, uint32_t *buffer_length) {
    audiomp3_mp3file_obj_t *self = VX_OBJ_TO_PTR<audiomp3_mp3file_obj_t>(self_in);
    if (common_hal_audiomp3_mp3file_deinited(self)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    *buffer_length = self->base.max_buffer_length;
    uint8_t c = single_channel_output ? channel : 0;
    if (c == self->other_channel) {
        // The frame decoded for the other channel's consumer (for a mono
        // stream, the same samples).
        *buffer = reinterpret_cast<uint8_t *>(self->pcm_buffer[self->other_buffer_index] + c % self->base.channel_count);
        self->other_channel = 255;
        return GET_BUFFER_MORE_DATA;
    }
    // With single-channel output a request for channel 0 sets this to 1, so channel 1 gets the
    // same frame one sample further on and the request after that decodes anew. Without it c stays
    // 0 and does not match 1, so each request decodes.
    self->other_channel = (uint8_t)(1 - c);
    // Alternating leaves the buffer handed out before intact while the consumer may still be
    // playing it.
    self->buffer_index ^= 1;
    self->other_buffer_index = self->buffer_index;
    int16_t *out = self->pcm_buffer[self->buffer_index];
    *buffer = reinterpret_cast<uint8_t *>(out);
    // A stream error ends playback with the error result: the consumer
    // may be background work with nobody to catch it.
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and non-zero when an exception lands here. The normal path must
    // pop before it returns.
    if (nlr_push(&nlr) == 0) {
        audioio_get_buffer_result_t result = decode_next(self, out, buffer_length);
        nlr_pop();
        return result;
    }
    self->eof = true;
    memset(out, 0, MP3_PCM_BUFFER_BYTES);
    *buffer_length = 0;
    return GET_BUFFER_ERROR;
}

static void mp3file_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    audiomp3_mp3file_obj_t *self = VX_OBJ_TO_PTR<audiomp3_mp3file_obj_t>(self_in);
    // The reset for channel 0 rewinds the one stream that both channels share; a second rewind
    // would be repeated work.
    if (single_channel_output && channel == 1) {
        return;
    }
    // A stream that has not reached its end is not rewound: it goes on from where it is. A short
    // file read whole into the input already has eof set and does start over.
    if (!self->eof) {
        return;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        held_off_t h;
        hold_off(&h);
        int errcode;
        // If the stream cannot return to its start, eof stays set and the state is left as it was.
        if (vx_stream_seek(self->stream, 0, 0, &errcode) == 0) {
            self->eof = false;
            self->samples_decoded = 0;
            self->other_channel = 255;
            self->inbuf.read_off = self->inbuf.write_off = 0;
            self->id3_remaining = 0;
            // Drops what the decoder carried over from the end of the last pass, before the first
            // frame is looked for again.
            mp3dec_reset(self->decoder);
            skip_id3(self, false);
            find_sync(self, true);
        }
        release(&h);
        nlr_pop();
    }
}

const audiosample_p_t audiomp3_mp3file_proto = {VX_QSTR_protocol_audiosample, mp3file_reset_buffer, mp3file_get_buffer};
