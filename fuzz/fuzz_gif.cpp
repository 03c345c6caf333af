// Fuzz target: GIF files through OnDiskGif (the first byte chooses palette
// mode), every frame decoded once and then the first again.
#include "fuzz/fuzz_images.h"
#include "fuzz/memory_stream.h"
#include "shared-bindings/gifio/OnDiskGif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzz_images_run([&]() {
        vx_obj_t file = fuzz_memory_stream(data + 1, size - 1);
        gifio_ondiskgif_t *g = vx_obj_malloc_with_finaliser(gifio_ondiskgif_t, &gifio_ondiskgif_type);
        g->decoder = nullptr;
        g->bitmap = nullptr;
        common_hal_gifio_ondiskgif_construct(g, file, data[0] & 1);
        int32_t frames = g->frame_count < 20 ? g->frame_count : 20;
        for (int32_t i = 0; i <= frames; i++) {
            common_hal_gifio_ondiskgif_next_frame(g);
        }
        common_hal_gifio_ondiskgif_deinit(g);
    });
    return 0;
}
