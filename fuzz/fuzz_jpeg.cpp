// Fuzz target: JPEG pictures through jpegio, decoded into a bitmap: the
// first byte chooses the scale and the region, the input's length whether
// the picture is read from a buffer (even) or a stream (odd).
#include "fuzz/fuzz_images.h"
#include "fuzz/memory_stream.h"
#include "py/objstr.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/jpegio/JpegDecoder.h"

// The bitmap tools' flood fill asks; nothing interrupts here.
bool vx_hal_is_interrupted() {
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzz_images_run([&]() {
        bool stream = (size & 1) != 0;
        vx_obj_t source = stream ? fuzz_memory_stream(data + 1, size - 1) : vx_obj_new_bytes(data + 1, size - 1);
        jpegio_jpegdecoder_obj_t *j = vx_obj_malloc_with_finaliser(jpegio_jpegdecoder_obj_t, &jpegio_jpegdecoder_type);
        j->decoder = nullptr;
        j->data_obj = VX_OBJ_NULL;
        j->own_file = false;
        vx_obj_t wh = common_hal_jpegio_jpegdecoder_open(j, source, stream, false);
        (void)wh;
        displayio_bitmap_t *b = vx_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
        common_hal_displayio_bitmap_construct(b, 64, 48, 16);
        j->dest = b;
        j->x = data[0] & 7;
        j->y = (data[0] >> 3) & 3;
        j->x1 = 0;
        j->y1 = data[0] & 0x20 ? 5 : 0;
        j->x2 = 64;
        j->y2 = data[0] & 0x40 ? 9 : 48;
        j->skip_source = {true, 0};
        j->skip_dest = {(data[0] & 0x80) == 0, 0};
        common_hal_jpegio_jpegdecoder_decode(j, (data[0] >> 3) & 3);
    });
    return 0;
}
