// Layer III frame headers and one-frame decoding through libmpg123's feed
// interface: each call feeds exactly one frame, so the library never holds
// more than the bit reservoir it needs and the caller keeps the input.
#include "shared-module/audiomp3/mp3dec.h"

#include <cstdlib>
#include <cstring>

// The library's header declares the C library's allocator itself; the
// firmware's own names for it stay as they are around it.
#pragma push_macro("malloc")
#pragma push_macro("free")
#pragma push_macro("realloc")
#pragma push_macro("calloc")
#undef malloc
#undef free
#undef realloc
#undef calloc
#include <mpg123.h>
#pragma pop_macro("calloc")
#pragma pop_macro("realloc")
#pragma pop_macro("free")
#pragma pop_macro("malloc")

// The library's entry points this decoder calls.
#define MP3_LIBRARY_FUNCTIONS(X) \
    X(mpg123_init) X(mpg123_new) X(mpg123_delete) X(mpg123_param) X(mpg123_format_none) X(mpg123_rates) \
    X(mpg123_format) X(mpg123_open_feed) X(mpg123_close) X(mpg123_decode_frame) X(mpg123_feed)

#if VX_MP3_LOAD_ON_USE
// Built for a host whose system offers the library only shared: it is loaded
// when the first decoder is made, so a program that plays no MP3 (and every
// start of the board) does without the dynamic loader's work on it.
#include <dlfcn.h>

#define MP3_NAME_TEXT(f) #f
#define MP3_SYMBOL(f) MP3_NAME_TEXT(f)  // the name after the header's renaming
#define MP3_POINTER(f) static decltype(&f) lib_##f;
MP3_LIBRARY_FUNCTIONS(MP3_POINTER)
#define MP3_CALL(f) lib_##f

// Loads the library once; false when it or one of its entry points is missing.
static bool mp3_library_load() {
    static int state;  // 0 not tried, 1 loaded, -1 missing
    if (state == 0) {
        void *lib = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
        state = lib != nullptr ? 1 : -1;
#define MP3_RESOLVE(f) \
        if (state == 1) { \
            lib_##f = reinterpret_cast<decltype(&f)>(dlsym(lib, MP3_SYMBOL(f))); \
            state = lib_##f != nullptr ? 1 : -1; \
        }
        MP3_LIBRARY_FUNCTIONS(MP3_RESOLVE)
#undef MP3_RESOLVE
    }
    return state == 1;
}
#else
#define MP3_CALL(f) f
static bool mp3_library_load() {
    return true;
}
#endif

// The library sometimes runs a frame behind (it may give two frames for
// the one fed after an ambiguous first frame): a frame it has ready is kept
// here until asked for, before more input is fed.
struct mp3dec_t {
    mpg123_handle *mh;
    bool stashed;
    int stash_samples;
    int16_t stash[MP3DEC_MAX_FRAME_SAMPLES];
};

static const uint16_t bitrate_mpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
static const uint16_t bitrate_mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
static const uint16_t rate_mpeg1[4] = {44100, 48000, 32000, 0};

int mp3dec_frame_info(const uint8_t *h, int len, mp3dec_frame_info_t *info) {
    if (len < MP3DEC_HEADER_BYTES || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
        return MP3DEC_ERR_HEADER;
    }
    int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    int layer = (h[1] >> 1) & 3;    // 1: Layer III
    int bitrate_index = h[2] >> 4;
    int rate_index = (h[2] >> 2) & 3;
    int padding = (h[2] >> 1) & 1;
    int emphasis = h[3] & 3;
    // Free-format frames (bitrate index 0) carry no length.
    if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 || emphasis == 2) {
        return MP3DEC_ERR_HEADER;
    }
    uint32_t rate = rate_mpeg1[rate_index] >> (version == 3 ? 0 : (version == 2 ? 1 : 2));
    uint32_t kbps = version == 3 ? bitrate_mpeg1[bitrate_index] : bitrate_mpeg2[bitrate_index];
    uint32_t per_channel = version == 3 ? 1152 : 576;
    info->sample_rate = rate;
    info->channels = (h[3] >> 6) == 3 ? 1 : 2;
    info->samples = (uint16_t)(per_channel * info->channels);
    info->frame_bytes = (uint16_t)((per_channel / 8) * kbps * 1000 / rate + padding);
    return MP3DEC_OK;
}

int mp3dec_find_sync(const uint8_t *buf, int len) {
    mp3dec_frame_info_t info;
    for (int i = 0; i + MP3DEC_HEADER_BYTES <= len; i++) {
        if (buf[i] == 0xFF && mp3dec_frame_info(buf + i, len - i, &info) == MP3DEC_OK) {
            return i;
        }
    }
    return -1;
}

// Whole frames of signed 16-bit samples at the stream's own rate and
// channels; no gap removal, so every frame gives its full length.
static bool decoder_open(mpg123_handle *mh) {
    MP3_CALL(mpg123_param)(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    MP3_CALL(mpg123_param)(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    MP3_CALL(mpg123_format_none)(mh);
    const long *rates;
    size_t n_rates;
    MP3_CALL(mpg123_rates)(&rates, &n_rates);
    for (size_t i = 0; i < n_rates; i++) {
        MP3_CALL(mpg123_format)(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    return MP3_CALL(mpg123_open_feed)(mh) == MPG123_OK;
}

mp3dec_t *mp3dec_new() {
    static bool initialised;
    if (!mp3_library_load()) {
        return nullptr;
    }
    if (!initialised) {
        MP3_CALL(mpg123_init)();
        initialised = true;
    }
    mp3dec_t *dec = static_cast<mp3dec_t *>(malloc(sizeof(mp3dec_t)));
    if (dec == nullptr) {
        return nullptr;
    }
    int err;
    dec->stashed = false;
    dec->stash_samples = 0;
    dec->mh = MP3_CALL(mpg123_new)(nullptr, &err);
    if (dec->mh == nullptr || !decoder_open(dec->mh)) {
        if (dec->mh != nullptr) {
            MP3_CALL(mpg123_delete)(dec->mh);
        }
        free(dec);
        return nullptr;
    }
    return dec;
}

void mp3dec_free(mp3dec_t *dec) {
    if (dec != nullptr) {
        MP3_CALL(mpg123_delete)(dec->mh);
        free(dec);
    }
}

void mp3dec_reset(mp3dec_t *dec) {
    MP3_CALL(mpg123_close)(dec->mh);
    MP3_CALL(mpg123_open_feed)(dec->mh);
    dec->stashed = false;
}

// Takes a decoded frame from the library into the stash: MPG123_OK, or
// MPG123_NEED_MORE when it has none without more input, or an error.
static int take_frame(mp3dec_t *dec) {
    for (;;) {
        off_t num;
        unsigned char *audio;
        size_t bytes;
        int r = MP3_CALL(mpg123_decode_frame)(dec->mh, &num, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            continue;
        }
        if (r != MPG123_OK) {
            return r;
        }
        if (bytes == 0) {
            return MPG123_NEED_MORE;
        }
        if (bytes > sizeof dec->stash) {
            bytes = sizeof dec->stash;
        }
        memcpy(dec->stash, audio, bytes);
        dec->stash_samples = (int)(bytes / 2);
        dec->stashed = true;
        return MPG123_OK;
    }
}

bool mp3dec_has_frame(mp3dec_t *dec) {
    if (!dec->stashed) {
        take_frame(dec);
    }
    return dec->stashed;
}

int mp3dec_decode(mp3dec_t *dec, const uint8_t **inbuf, int *bytes_left, int16_t *out, int *samples) {
    *samples = 0;
    if (!mp3dec_has_frame(dec)) {
        mp3dec_frame_info_t info;
        if (mp3dec_frame_info(*inbuf, *bytes_left, &info) != MP3DEC_OK) {
            return MP3DEC_ERR_HEADER;
        }
        if (info.frame_bytes > *bytes_left) {
            return MP3DEC_ERR_INDATA_UNDERFLOW;
        }
        int fed = MP3_CALL(mpg123_feed)(dec->mh, *inbuf, info.frame_bytes);
        *inbuf += info.frame_bytes;
        *bytes_left -= info.frame_bytes;
        if (fed != MPG123_OK) {
            return MP3DEC_ERR_DECODE;
        }
        int r = take_frame(dec);
        if (r == MPG123_NEED_MORE) {
            return MP3DEC_ERR_MAINDATA_UNDERFLOW;
        }
        if (r != MPG123_OK) {
            return MP3DEC_ERR_DECODE;
        }
    }
    memcpy(out, dec->stash, (size_t)dec->stash_samples * 2);
    *samples = dec->stash_samples;
    dec->stashed = false;
    return MP3DEC_OK;
}
