// The audio sample protocol's helpers: protocol lookup, the deinitialised
// state, the compatibility check and the shared properties.
#include "shared-module/audiocore/__init__.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/runtime.h"

// Dispatches audio calls to whatever sample source an object implements and guards them against
// deinitialised samples. The playback calls look up the protocol table first and then test the
// shared base: a deinitialised source yields an error result or is skipped, without raising. The
// property accessors go through live_base and raise instead, as does the compatibility check.
void audiosample_check_for_deinit(const audiosample_base_t *self) {
    if (audiosample_deinited(self)) {
        raise_deinited_error();
    }
}

const audiosample_p_t *audiosample_get_protocol(vx_obj_t source) {
    return static_cast<const audiosample_p_t *>(vx_proto_get_or_throw(VX_QSTR_protocol_audiosample, source));
}

audioio_get_buffer_result_t audiosample_get_buffer(vx_obj_t source, bool single_channel_output, uint8_t channel,
                                                   uint8_t **buffer, uint32_t *buffer_length) {
    // The lookup comes before audiosample_base because it raises for an object without the
    // protocol, whose memory must not be read as a sample base.
    const audiosample_p_t *proto = audiosample_get_protocol(source);
    if (audiosample_deinited(audiosample_base(source))) {
        *buffer = nullptr;
        *buffer_length = 0;
        // The outputs are cleared first, so a caller does not keep a stale pointer from an earlier
        // buffer.
        return GET_BUFFER_ERROR;
    }
    return proto->get_buffer(source, single_channel_output, channel, buffer, buffer_length);
}

void audiosample_reset_buffer(vx_obj_t source, bool single_channel_output, uint8_t channel) {
    const audiosample_p_t *proto = audiosample_get_protocol(source);
    if (!audiosample_deinited(audiosample_base(source))) {
        proto->reset_buffer(source, single_channel_output, channel);
    }
}

void audiosample_must_match(const audiosample_base_t *self, vx_obj_t other_in, bool allow_mono_to_stereo) {
    // Called only for its exception; the table it returns is not needed.
    audiosample_get_protocol(other_in);
    const audiosample_base_t *other = audiosample_base(other_in);
    audiosample_check_for_deinit(other);
    // The chain stops at the first difference, so the error names one property even if several
    // differ. Zero stands for a full match.
    qstr differs = 0;
    if (other->sample_rate != self->sample_rate) {
        differs = VX_QSTR_sample_rate;
    } else if (other->channel_count != self->channel_count &&
               !(allow_mono_to_stereo && self->channel_count == 2 && other->channel_count == 1)) {
        differs = VX_QSTR_channel_count;
    } else if (other->bits_per_sample != self->bits_per_sample) {
        differs = VX_QSTR_bits_per_sample;
    } else if (other->samples_signed != self->samples_signed) {
        differs = VX_QSTR_signedness;
    }
    // With allow_mono_to_stereo, a mono sample passes against a stereo self, but a stereo sample
    // against a mono self is still rejected.
    if (differs != 0) {
        vx_raise_ValueError_varg(VX_ERROR_TEXT("The sample's %q does not match"), differs);
    }
}

// Common entry of the property accessors: returns the base only if the sample has not been
// deinitialised, and raises otherwise.
static audiosample_base_t *live_base(vx_obj_t self) {
    audiosample_base_t *base = audiosample_base(self);
    audiosample_check_for_deinit(base);
    return base;
}

vx_obj_t audiosample_get_sample_rate_obj(vx_obj_t self) {
    // The rate is a 32-bit value that may exceed a small int, hence the general constructor; the
    // bit and channel counts are small enough for the direct form.
    return vx_obj_new_int_from_uint(live_base(self)->sample_rate);
}

void audiosample_set_sample_rate_obj(vx_obj_t self, vx_obj_t rate) {
    // Checked before the rate is parsed, so a deinitialised sample reports that error even when
    // the rate is bad too.
    audiosample_base_t *base = live_base(self);
    // A rate of 0 or below raises, so the cast to unsigned below never sees a negative number.
    vx_int_t r = vx_arg_validate_int_min(vx_obj_get_int(rate), 1, VX_QSTR_sample_rate);
    base->sample_rate = (uint32_t)r;
}

vx_obj_t audiosample_get_bits_per_sample_obj(vx_obj_t self) {
    return VX_OBJ_NEW_SMALL_INT(live_base(self)->bits_per_sample);
}

vx_obj_t audiosample_get_channel_count_obj(vx_obj_t self) {
    return VX_OBJ_NEW_SMALL_INT(live_base(self)->channel_count);
}
