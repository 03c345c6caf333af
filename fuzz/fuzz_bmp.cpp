// Fuzz target: BMP files through OnDiskBitmap, the headers read and every
// pixel (of images up to a size) read back.
#include "fuzz/fuzz_images.h"
#include "fuzz/memory_stream.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_images_run([&]() {
        vx_obj_t file = fuzz_memory_stream(data, size);
        displayio_ondiskbitmap_t *b = vx_obj_malloc(displayio_ondiskbitmap_t, &displayio_ondiskbitmap_type);
        common_hal_displayio_ondiskbitmap_construct(b, file);
        uint32_t step = (uint32_t)b->width * b->height > 65536 ? 97 : 1;
        for (int32_t y = -1; y <= b->height; y += (int32_t)step) {
            for (int32_t x = -1; x <= b->width; x++) {
                (void)common_hal_displayio_ondiskbitmap_get_pixel(b, (int16_t)x, (int16_t)y);
            }
        }
    });
    return 0;
}
