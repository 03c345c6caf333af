// Bitmap storage and pixel access.
#include "shared-bindings/displayio/Bitmap.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value) {
    common_hal_displayio_bitmap_construct_from_buffer(self, width, height, bits_per_value, nullptr, false);
}

// With null data the storage is allocated here (zero-filled, never scanned
// by the collector: it holds only pixel values).
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only) {
    if (!(bits_per_value == 1 || bits_per_value == 2 || bits_per_value == 4 || bits_per_value == 8 ||
          bits_per_value == 16 || bits_per_value == 32)) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("Invalid bits per value"));
    }
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->stride = (uint16_t)((width * bits_per_value + 31) / 32);
    self->bits_per_value = (uint8_t)bits_per_value;
    self->read_only = read_only;
    self->data_alloc = data == nullptr;
    if (data == nullptr) {
        // At least one word, so that an empty bitmap still has storage (null
        // storage means deinitialised).
        size_t n = (size_t)self->stride * height * sizeof(uint32_t);
        n = n < sizeof(uint32_t) ? sizeof(uint32_t) : n;
        data = static_cast<uint32_t *>(m_malloc_without_collect(n));
        memset(data, 0, n);
    }
    self->data = data;
    self->x_shift = 0;
    if (bits_per_value < 8) {
        uint32_t per_byte = 8 / bits_per_value;
        while (per_byte > 1) {
            self->x_shift++;
            per_byte >>= 1;
        }
    }
    self->x_mask = (1u << self->x_shift) - 1;
    self->bitmask = bits_per_value == 32 ? 0xffffffffu : (1u << bits_per_value) - 1;
    self->dirty_area.x1 = 0;
    self->dirty_area.y1 = 0;
    self->dirty_area.x2 = (int16_t)width;
    self->dirty_area.y2 = (int16_t)height;
    self->dirty_area.next = nullptr;
}

void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) {
    if (self->read_only && !self->data_alloc) {
        return;  // memory the system owns (a built-in font) stays
    }
    if (self->data_alloc && self->data != nullptr && gc_ptr_on_heap(self->data)) {
        m_free(self->data);
    }
    self->data = nullptr;
}

bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self) {
    return self->data == nullptr;
}

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self) {
    return self->width;
}

uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self) {
    return self->height;
}

uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self) {
    return self->bits_per_value;
}

uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return 0;
    }
    return displayio_bitmap_read(self, (uint32_t)x, (uint32_t)y);
}

static void check_writable(displayio_bitmap_t *self) {
    if (self->read_only) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Read-only"));
    }
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *dirty_area) {
    check_writable(self);
    displayio_area_t area = *dirty_area;
    displayio_area_canon(&area);
    displayio_area_union(&area, &self->dirty_area, &area);
    displayio_area_t bitmap_area = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    // The clip writes straight into the dirty area: when nothing is left the
    // x range is empty (x1 >= x2), which is how a clean bitmap reads.
    if (!displayio_area_compute_overlap(&area, &bitmap_area, &self->dirty_area)) {
        self->dirty_area.x2 = self->dirty_area.x1;
    }
}

void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    check_writable(self);
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return;
    }
    uint32_t *row = self->data + (size_t)self->stride * (uint32_t)y;
    switch (self->bits_per_value) {
        case 32:
            row[x] = value;
            break;
        case 16:
            reinterpret_cast<uint16_t *>(row)[x] = (uint16_t)value;
            break;
        case 8:
            reinterpret_cast<uint8_t *>(row)[x] = (uint8_t)value;
            break;
        default: {
            uint8_t *b = reinterpret_cast<uint8_t *>(row) + ((uint32_t)x >> self->x_shift);
            uint32_t shift = (self->x_mask - ((uint32_t)x & self->x_mask)) * self->bits_per_value;
            uint32_t mask = self->bitmask << shift;
            *b = (uint8_t)((*b & ~mask) | ((value << shift) & mask));
            break;
        }
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    displayio_area_t a = {x, y, (int16_t)(x + 1), (int16_t)(y + 1), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    displayio_bitmap_write_pixel(self, x, y, value);
}

// Every word of the storage, row padding included, becomes 32 / bits copies
// of the value, the first copy in the most significant bits.
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    displayio_area_t a = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    uint32_t bpv = self->bits_per_value;
    uint32_t word = 0;
    value &= self->bitmask;
    for (uint32_t i = 0; i < 32 / bpv; i++) {
        word = bpv == 32 ? value : (word << bpv) | value;
    }
    // The values below 8 bits pack leftmost-first within each byte, and the
    // bytes of a word are in memory order: a word of identical copies reads
    // the same either way, so the fill needs no byte order of its own.
    size_t n = (size_t)self->stride * self->height;
    for (size_t i = 0; i < n; i++) {
        self->data[i] = word;
    }
}

int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, vx_buffer_info_t *bufinfo, vx_uint_t flags) {
    if ((flags & VX_BUFFER_WRITE) && self->read_only) {
        return 1;
    }
    bufinfo->len = (size_t)self->stride * sizeof(uint32_t) * self->height;
    bufinfo->buf = self->data;
    bufinfo->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}

displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail) {
    if (self->dirty_area.x1 == self->dirty_area.x2 || self->read_only) {
        return tail;
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    if (self->read_only) {
        return;
    }
    self->dirty_area.x1 = 0;
    self->dirty_area.x2 = 0;
}
