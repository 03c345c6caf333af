// Fuzz target for standard MIDI files and tracks: the input is a file (after
// a first byte that chooses how the stream delivers it and how the track is
// played) loaded by from_file and played to its end or for a bounded number
// of buffers, with a tempo change and a rewind on the way; then the same
// bytes played as a bare track. A raise is an accepted outcome; a crash, a
// sanitizer report or a hang is a bug.
#include <cstdint>
#include <cstdlib>

#include "fuzz/audio_stream.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/stackctrl.h"
#include "shared-module/synthio/MidiTrack.h"
#include "tests/host/host_port.h"

static const size_t heap_size = 256 * 1024;

static void discard_console(const char *str, size_t len) {}

static void consume(const uint8_t *buf, uint32_t len) {
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; buf != nullptr && i < len; i++) {
        sink ^= buf[i];
    }
    (void)sink;
}

// Up to `calls` buffers (a pause may be hours long), the tempo changed
// half-way when asked, then rewound and a few more.
static void play(vx_obj_t t, uint8_t mode, int calls) {
    synthio_miditrack_obj_t *self = VX_OBJ_TO_PTR<synthio_miditrack_obj_t>(t);
    for (int i = 0; i < calls; i++) {
        uint8_t *buf = nullptr;
        uint32_t len = 0;
        audioio_get_buffer_result_t r = audiosample_get_buffer(t, (mode & 0x40) != 0, (mode >> 7) & 1, &buf, &len);
        consume(buf, len);
        if (i == calls / 2 && (mode & 0x10)) {
            common_hal_synthio_miditrack_set_tempo(self, 1 + (uint32_t)(mode & 0x0F) * 997);
        }
        if (r != GET_BUFFER_MORE_DATA) {
            break;
        }
    }
    audiosample_reset_buffer(t, false, 0);
    for (int i = 0; i < 8; i++) {
        uint8_t *buf = nullptr;
        uint32_t len = 0;
        if (audiosample_get_buffer(t, false, 0, &buf, &len) != GET_BUFFER_MORE_DATA) {
            break;
        }
        consume(buf, len);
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
    uint8_t mode = data[0];
    uint32_t rate = (mode & 0x20) ? 48000 : 1000;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_t stream = fuzz_stream_new(data + 1, size - 1, mode);
        play(synthio_miditrack_from_file(stream, rate, vx_const_none, vx_const_none), mode, 300);
        nlr_pop();
    }
    if (nlr_push(&nlr) == 0) {
        uint8_t *track = static_cast<uint8_t *>(m_malloc(size));
        memcpy(track, data + 1, size - 1);
        synthio_miditrack_obj_t *t = vx_obj_malloc(synthio_miditrack_obj_t, &synthio_miditrack_type);
        common_hal_synthio_miditrack_construct(t, track, (uint32_t)(size - 1), 1 + mode, rate, vx_const_none,
            vx_const_none);
        play(VX_OBJ_FROM_PTR(t), mode, 300);
        nlr_pop();
    }
    vx_deinit();
    gc_deinit();
    return 0;
}
