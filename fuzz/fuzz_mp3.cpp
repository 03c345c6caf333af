// Fuzz target for the MP3 decoder: the input is a stream (after a first byte
// that chooses how it is delivered: in pieces, unseekable, with EAGAIN
// pauses) decoded to its end, rewound and decoded again, with background
// refills run between buffers. A raise is an accepted outcome; a crash, a
// sanitizer report or a hang is a bug.
#include <cstdint>
#include <cstdlib>

#include "fuzz/audio_stream.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/stackctrl.h"
#include "shared-bindings/audiomp3/MP3Decoder.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/audiomp3/MP3Decoder.h"
#include "supervisor/port.h"
#include "tests/host/host_port.h"

void common_hal_mcu_disable_interrupts() {}
void common_hal_mcu_enable_interrupts() {}
void port_wake_main_task() {}
void port_background_task() {}

static const size_t heap_size = 256 * 1024;

static void discard_console(const char *str, size_t len) {}

static void consume(const uint8_t *buf, uint32_t len) {
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; buf != nullptr && i < len; i++) {
        sink ^= buf[i];
    }
    (void)sink;
}

static void decode_out(vx_obj_t d, bool single) {
    for (int i = 0; i < 600; i++) {
        audioio_get_buffer_result_t r = GET_BUFFER_DONE;
        for (uint8_t ch = 0; ch < (single ? 2 : 1); ch++) {
            uint8_t *buf;
            uint32_t len;
            r = audiosample_get_buffer(d, single, ch, &buf, &len);
            consume(buf, len);
        }
        background_callback_run_all();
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
        audiomp3_mp3file_obj_t *d =
            vx_obj_malloc_with_finaliser(audiomp3_mp3file_obj_t, &audiomp3_mp3file_type);
        d->decoder = nullptr;
        d->inbuf.buf = nullptr;
        common_hal_audiomp3_mp3file_construct(d, stream, nullptr, 0);
        decode_out(VX_OBJ_FROM_PTR(d), (data[0] & 0x10) != 0);
        audiosample_reset_buffer(VX_OBJ_FROM_PTR(d), false, 0);
        decode_out(VX_OBJ_FROM_PTR(d), false);
        common_hal_audiomp3_mp3file_get_rms_level(d);
        nlr_pop();
    }
    background_callback_reset();
    vx_deinit();
    gc_deinit();
    return 0;
}
