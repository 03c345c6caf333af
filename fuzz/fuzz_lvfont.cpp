// Fuzz target: fonts in the binary font format through OnDiskFont (its file
// read from memory instead of a FAT volume): the tables read, then glyphs
// cached and released as a terminal would, the double-width ones included.
#include <cstring>

#include "fuzz/fuzz_images.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-module/lvfontio/font_file.h"

// The read and size callbacks below take the font from these two globals, so both must be set
// before the font object is constructed.
static const uint8_t *font_data;
static size_t font_size;

bool lvfontio_font_file_open(lvfontio_ondiskfont_t *self, const char *path) {
    return true;
}

bool lvfontio_font_file_read_at(lvfontio_ondiskfont_t *self, uint32_t offset, void *buf, uint32_t n) {
    // Testing the offset first keeps the subtraction from wrapping: with 100 bytes, offset 96 and
    // n 8, 8 exceeds the 4 left and the read fails with nothing copied.
    if (offset > font_size || n > font_size - offset) {
        return false;
    }
    memcpy(buf, font_data + offset, n);
    return true;
}

uint32_t lvfontio_font_file_size(lvfontio_ondiskfont_t *self) {
    return (uint32_t)font_size;
}

void lvfontio_font_file_close(lvfontio_ondiskfont_t *self) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    font_data = data + 1;
    font_size = size - 1;
    fuzz_images_run([&]() {
        lvfontio_ondiskfont_t *f = vx_obj_malloc(lvfontio_ondiskfont_t, &lvfontio_ondiskfont_type);
        // The first input byte gives a value from 1 to 40, never 0: 85 gives 6.
        common_hal_lvfontio_ondiskfont_construct(f, "/font", (uint16_t)(1 + data[0] % 40), true);
        static const uint32_t codes[] = {0x20, 0x41, 0x42, 0x61, 0x7E, 0xE9, 0x263A, 0x4E00, 0x4E01, 0x1F40D, 0};
        int16_t slots[64];
        int n = 0;
        for (int round = 0; round < 3; round++) {
            for (const uint32_t *c = codes; *c != 0; c++) {
                bool full;
                // Each round shifts the codes by 3, so 0x41 is followed by 0x44 and 0x47. Negative
                // results are not kept, since the release below casts to unsigned.
                int16_t s = common_hal_lvfontio_ondiskfont_cache_glyph(f, *c + (uint32_t)round * 3, &full);
                if (s >= 0 && n < 64) {
                    slots[n++] = s;
                }
            }
            // Only even entries are released, and n carries over between rounds.
            for (int i = 0; i < n; i += 2) {
                common_hal_lvfontio_ondiskfont_release_glyph(f, (uint32_t)slots[i]);
            }
        }
        common_hal_lvfontio_ondiskfont_deinit(f);
    });
    return 0;
}
