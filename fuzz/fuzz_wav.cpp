// Fuzz target for the WAV reader: the input is a file (after a first byte
// that chooses how the stream delivers it), read by WaveFile and streamed to
// its end by a consumer taking whole buffers, then again after a rewind by
// two consumers taking one channel each. A raise is an accepted outcome; a
// crash, a sanitizer report or a hang is a bug.
#include <cstdint>
#include <cstdlib>

#include "fuzz/audio_stream.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/stackctrl.h"
#include "shared-bindings/audiocore/WaveFile.h"
#include "shared-module/audiocore/WaveFile.h"
#include "tests/host/host_port.h"

static const size_t heap_size = 256 * 1024;

static void discard_console(const char *str, size_t len) {}

// Touches every byte handed out, so that the sanitizer checks the ranges.
static void consume(const uint8_t *buf, uint32_t len) {
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; buf != nullptr && i < len; i++) {
        sink ^= buf[i];
    }
    (void)sink;
}

static void stream_out(vx_obj_t w, bool single) {
    for (int i = 0; i < 4096; i++) {
        audioio_get_buffer_result_t r = GET_BUFFER_DONE;
        for (uint8_t ch = 0; ch < (single ? 2 : 1); ch++) {
            uint8_t *buf;
            uint32_t len;
            r = audiosample_get_buffer(w, single, ch, &buf, &len);
            consume(buf, len);
        }
        if (r != GET_BUFFER_MORE_DATA) {
            return;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static void *heap = malloc(heap_size);
    host_console_sink = discard_console;
    static unsigned char pystack[2048];
    vx_stack_set_top(__builtin_frame_address(0));
    vx_stack_set_limit(256 * 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof(pystack));
    vx_init();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t stream = fuzz_stream_new(data + 1, size - 1, data[0]);
        audioio_wavefile_obj_t *w = vx_obj_malloc(audioio_wavefile_obj_t, &audioio_wavefile_type);
        static uint8_t user_buffer[64];
        bool own = (data[0] & 0x10) != 0;
        common_hal_audioio_wavefile_construct(w, stream, own ? user_buffer : nullptr, own ? sizeof user_buffer : 0);
        stream_out(VX_OBJ_FROM_PTR(w), false);
        audiosample_reset_buffer(VX_OBJ_FROM_PTR(w), false, 0);
        stream_out(VX_OBJ_FROM_PTR(w), true);
        nlr_pop();
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
