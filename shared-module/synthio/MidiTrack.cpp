// synthio.MidiTrack: the track's events decoded between pauses, the pauses
// rendered through the synthesis core, and loading a standard MIDI file.
//
// Events: note-on presses (velocity 0 releases, as most files end their
// notes), note-off releases, the other channel messages are read past, and
// running status repeats the last channel message's status. System-exclusive
// and meta events are skipped by their length; the end-of-track meta event
// ends the track. Anything else, or the track ending inside an event, records
// error_location and ends the track.
#include "shared-module/synthio/MidiTrack.h"

#include <cstring>

#include "py/misc.h"
#include "py/moderrno.h"
#include "py/runtime.h"
#include "py/stream.h"

// ---- Parsing -------------------------------------------------------------------------

static void parse_error(synthio_miditrack_obj_t *self, uint32_t where) {
    self->error_location = (int32_t)where;
    self->pos = self->track_len;
}

// A variable-length quantity (at most four bytes, seven bits each, most
// significant first); false, with the error recorded, when it runs off the
// track or goes on longer.
static bool read_quantity(synthio_miditrack_obj_t *self, uint32_t *out) {
    uint32_t start = self->pos;
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        if (self->pos >= self->track_len) {
            parse_error(self, start);
            return false;
        }
        uint8_t b = self->track[self->pos++];
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            *out = v;
            return true;
        }
    }
    parse_error(self, start);
    return false;
}

// ticks as samples at the track's rate and tempo, held at 32 bits.
static uint32_t ticks_to_samples(synthio_miditrack_obj_t *self, uint32_t ticks) {
    uint64_t samples = (uint64_t)ticks * self->synth.base.sample_rate / self->tempo;
    return samples > UINT32_MAX ? UINT32_MAX : (uint32_t)samples;
}

static bool read_delta(synthio_miditrack_obj_t *self) {
    uint32_t ticks;
    if (!read_quantity(self, &ticks)) {
        self->synth.span.dur = 0;
        return false;
    }
    self->synth.span.dur = ticks_to_samples(self, ticks);
    return true;
}

// n data bytes (each below 0x80) into data; false with the error recorded.
static bool read_data(synthio_miditrack_obj_t *self, uint8_t *data, int n, uint32_t event_start) {
    for (int i = 0; i < n; i++) {
        if (self->pos >= self->track_len) {
            parse_error(self, event_start);
            return false;
        }
        if (self->track[self->pos] & 0x80) {
            parse_error(self, self->pos);
            return false;
        }
        data[i] = self->track[self->pos++];
    }
    return true;
}

// A system-exclusive or meta event's data, skipped by its length.
static bool skip_by_length(synthio_miditrack_obj_t *self, uint32_t event_start) {
    uint32_t len;
    if (!read_quantity(self, &len)) {
        return false;
    }
    if (len > self->track_len - self->pos) {
        parse_error(self, event_start);
        return false;
    }
    self->pos += len;
    return true;
}

// One event at pos; false when the track ended (by its end event or an
// error).
static bool decode_event(synthio_miditrack_obj_t *self) {
    uint32_t start = self->pos;
    uint8_t status = self->track[self->pos];
    if (status & 0x80) {
        self->pos++;
    } else if (self->running_status != 0) {
        status = self->running_status;
    } else {
        parse_error(self, start);
        return false;
    }
    uint8_t data[2];
    switch (status >> 4) {
        case 0x8:
        case 0x9:
            self->running_status = status;
            if (!read_data(self, data, 2, start)) {
                return false;
            }
            if ((status >> 4) == 0x9 && data[1] != 0) {
                synthio_span_change_note(&self->synth, vx_const_none, VX_OBJ_NEW_SMALL_INT(data[0]));
            } else {
                synthio_span_change_note(&self->synth, VX_OBJ_NEW_SMALL_INT(data[0]), vx_const_none);
            }
            return true;
        case 0xA:
        case 0xB:
        case 0xE:
            self->running_status = status;
            return read_data(self, data, 2, start);
        case 0xC:
        case 0xD:
            self->running_status = status;
            return read_data(self, data, 1, start);
        default:
            break;
    }
    // System messages cancel running status.
    self->running_status = 0;
    if (status == 0xF0 || status == 0xF7) {
        return skip_by_length(self, start);
    }
    if (status == 0xFF) {
        if (self->pos >= self->track_len) {
            parse_error(self, start);
            return false;
        }
        uint8_t type = self->track[self->pos++];
        if (!skip_by_length(self, start)) {
            return false;
        }
        if (type == 0x2F) {
            self->pos = self->track_len;
            return false;
        }
        return true;
    }
    parse_error(self, start);
    return false;
}

// Events until a pause of at least one sample, or the end of the track.
static void decode_until_pause(synthio_miditrack_obj_t *self) {
    while (self->pos < self->track_len) {
        if (!decode_event(self) || !read_delta(self)) {
            return;
        }
        if (self->synth.span.dur != 0) {
            return;
        }
    }
}

static void start_parse(synthio_miditrack_obj_t *self) {
    self->pos = 0;
    self->error_location = -1;
    self->running_status = 0;
    self->last_result = GET_BUFFER_MORE_DATA;
    if (read_delta(self) && self->synth.span.dur == 0) {
        decode_until_pause(self);
    }
}

// ---- Life cycle --------------------------------------------------------------------

void common_hal_synthio_miditrack_construct(synthio_miditrack_obj_t *self, const uint8_t *track, uint32_t track_len,
                                            uint32_t tempo, uint32_t sample_rate, vx_obj_t waveform_obj,
                                            vx_obj_t envelope_obj) {
    self->track = track;
    self->track_len = track_len;
    self->tempo = tempo;
    synthio_synth_init(&self->synth, sample_rate, 1, waveform_obj, envelope_obj);
    start_parse(self);
}

void common_hal_synthio_miditrack_deinit(synthio_miditrack_obj_t *self) {
    synthio_synth_deinit(&self->synth);
    self->track = nullptr;
    self->track_len = 0;
}

bool common_hal_synthio_miditrack_deinited(synthio_miditrack_obj_t *self) {
    return synthio_synth_deinited(&self->synth);
}

void common_hal_synthio_miditrack_set_tempo(synthio_miditrack_obj_t *self, uint32_t tempo) {
    uint64_t dur = (uint64_t)self->synth.span.dur * self->tempo / tempo;
    self->synth.span.dur = dur > UINT32_MAX ? UINT32_MAX : (uint32_t)dur;
    self->tempo = tempo;
}

// ---- The sample protocol -------------------------------------------------------------

static void miditrack_reset_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel) {
    synthio_miditrack_obj_t *self = VX_OBJ_TO_PTR<synthio_miditrack_obj_t>(self_in);
    if (single_channel_output && channel == 1) {
        return;
    }
    synthio_synth_reset_buffer(&self->synth, single_channel_output, channel);
    start_parse(self);
}

// Renders up to 256 samples of the pause, then decodes the next events once
// the pause is over. A consumer asking for the other channel of the block
// just rendered gets it again, with the same result.
static audioio_get_buffer_result_t miditrack_get_buffer(vx_obj_t self_in, bool single_channel_output, uint8_t channel,
                                                        uint8_t **buffer, uint32_t *buffer_length) {
    synthio_miditrack_obj_t *self = VX_OBJ_TO_PTR<synthio_miditrack_obj_t>(self_in);
    if (synthio_synth_deinited(&self->synth)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    uint8_t ch = single_channel_output ? channel : 0;
    bool again = ch == self->synth.other_channel;
    synthio_synth_synthesize(&self->synth, buffer, buffer_length, ch);
    if (again) {
        return self->last_result;
    }
    audioio_get_buffer_result_t result = GET_BUFFER_MORE_DATA;
    if (self->synth.span.dur == 0) {
        if (self->pos >= self->track_len) {
            result = GET_BUFFER_DONE;
        } else {
            decode_until_pause(self);
        }
    }
    self->last_result = result;
    return result;
}

const audiosample_p_t synthio_miditrack_proto = {
    VX_QSTR_protocol_audiosample, miditrack_reset_buffer, miditrack_get_buffer};

// ---- Files ---------------------------------------------------------------------------

static uint32_t be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

VX_NORETURN static void invalid_file() {
    vx_raise_ValueError_varg(VX_ERROR_TEXT("Invalid %q"), VX_QSTR_file);
}

// Exactly n bytes: OSError EIO on a read error, the invalid-file error when
// the file ends first.
static void read_exactly(vx_obj_t file, void *buf, uint32_t n) {
    int errcode;
    vx_uint_t got = vx_stream_read_exactly(file, buf, n, &errcode);
    if (got == VX_STREAM_ERROR) {
        vx_raise_OSError(VX_EIO);
    }
    if (got != n) {
        invalid_file();
    }
}

vx_obj_t synthio_miditrack_from_file(vx_obj_t file, uint32_t sample_rate, vx_obj_t waveform_obj,
                                     vx_obj_t envelope_obj) {
    int errcode;
    if (vx_stream_seek(file, 0, 0, &errcode) < 0) {
        vx_raise_OSError(VX_EIO);
    }
    static const uint8_t header[12] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    uint8_t head[14];
    read_exactly(file, head, sizeof head);
    if (memcmp(head, header, sizeof header) != 0) {
        invalid_file();
    }
    // Ticks per second: with SMPTE time (top bit set) frames per second
    // times ticks per frame, else ticks per quarter note at 120 beats per
    // minute. No ticks at all is no time base.
    uint32_t tempo;
    if (head[12] & 0x80) {
        tempo = (uint32_t)(-(int8_t)head[12]) * head[13];
    } else {
        tempo = 2 * (((uint32_t)head[12] << 8) | head[13]);
    }
    if (tempo == 0) {
        invalid_file();
    }
    uint8_t chunk[8];
    read_exactly(file, chunk, sizeof chunk);
    if (memcmp(chunk, "MTrk", 4) != 0) {
        invalid_file();
    }
    // A track longer than what the file still holds is a short read: said
    // before its memory is asked for.
    uint32_t track_len = be32(chunk + 4);
    vx_off_t here = vx_stream_seek(file, 0, 1, &errcode);
    vx_off_t end = here < 0 ? -1 : vx_stream_seek(file, 0, 2, &errcode);
    if (end < 0 || vx_stream_seek(file, here, 0, &errcode) < 0) {
        vx_raise_OSError(VX_EIO);
    }
    if (track_len > (uint64_t)(end - here)) {
        invalid_file();
    }
    uint8_t *track = static_cast<uint8_t *>(m_malloc(track_len > 0 ? track_len : 1));
    read_exactly(file, track, track_len);
    synthio_miditrack_obj_t *self = vx_obj_malloc(synthio_miditrack_obj_t, &synthio_miditrack_type);
    common_hal_synthio_miditrack_construct(self, track, track_len, tempo, sample_rate, waveform_obj, envelope_obj);
    return VX_OBJ_FROM_PTR(self);
}
