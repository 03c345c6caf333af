// Memory LCD framebuffers: the command-shaped memory, row transfers and
// VCOM.
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

#define SHARP_WRITE 0x80
#define JDI_WRITE 0x90
#define VCOM_BIT 0x40

// Bytes of a stored row: address, pixels, trailer.
static uint32_t row_stride(const sharpdisplay_framebuffer_obj_t *self) {
    return self->jdi_display ? (self->width + 1u) / 2 + 2 : (self->width + 7u) / 8 + 2;
}

static uint8_t reverse_bits(uint8_t b) {
    b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The memory laid out for the line-write command: command byte, then each
// row's address, pixels and trailer, then the final trailer.
static void format_memory(sharpdisplay_framebuffer_obj_t *self) {
    uint32_t stride = row_stride(self);
    size_t len = (size_t)stride * self->height + 2;
    if (self->bufinfo.buf == nullptr) {
        self->bufinfo.buf = port_malloc(len, false);
        if (self->bufinfo.buf == nullptr) {
            vx_raise_MemoryError();
        }
        self->bufinfo.len = len;
        self->bufinfo.typecode = 'B';
        uint8_t *m = static_cast<uint8_t *>(self->bufinfo.buf);
        memset(m, 0, len);
        m[0] = self->jdi_display ? JDI_WRITE : SHARP_WRITE;
        for (uint32_t r = 0; r < self->height; r++) {
            uint8_t address = (uint8_t)(r + 1);
            m[1 + stride * r] = self->jdi_display ? address : reverse_bits(address);
        }
    }
    self->full_refresh = true;
}

void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   vx_obj_t chip_select, int baudrate, int width, int height,
                                                   bool jdi_display) {
    self->bus = spi;
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->baudrate = (uint32_t)baudrate;
    self->jdi_display = jdi_display;
    self->bufinfo.buf = nullptr;
    self->chip_select = nullptr;
    self->own_chip_select = false;
    self->last_vcom_ms = supervisor_ticks_ms64();
    vx_obj_t d = digitalinout_protocol_from_pin(chip_select, VX_QSTR_chip_select, false, true, &self->own_chip_select);
    self->chip_select = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(d);
    // High between transfers, as constructed; kept over resets like the bus.
    common_hal_digitalio_digitalinout_switch_to_output(self->chip_select, true, DRIVE_MODE_PUSH_PULL);
    common_hal_never_reset_pin(self->chip_select->pin);
    common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    format_memory(self);
    // VCOM keeps alternating from the background, drawn or not.
    supervisor_enable_tick();
}

void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self) {
    if (self->bus == &self->inline_bus) {
        self->inline_bus.has_lock = false;
    }
    self->bus = nullptr;
    if (self->chip_select != nullptr && self->own_chip_select) {
        common_hal_digitalio_digitalinout_deinit(self->chip_select);
        port_free(self->chip_select);
    }
    self->chip_select = nullptr;
    if (self->bufinfo.buf != nullptr) {
        supervisor_disable_tick();
    }
    port_free(self->bufinfo.buf);
    self->bufinfo.buf = nullptr;
}

void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t *self, vx_buffer_info_t *bufinfo) {
    if (self->bufinfo.buf == nullptr) {
        format_memory(self);
    }
    *bufinfo = self->bufinfo;
}

// Takes the bus for a transfer: chip select up, VCOM inverted and the
// command byte sent. False when the bus is busy.
static bool begin(sharpdisplay_framebuffer_obj_t *self) {
    if (self->bus == nullptr || self->bufinfo.buf == nullptr || common_hal_busio_spi_has_lock(self->bus) ||
        !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    common_hal_digitalio_digitalinout_set_value(self->chip_select, true);
    uint8_t *m = static_cast<uint8_t *>(self->bufinfo.buf);
    m[0] ^= VCOM_BIT;
    self->last_vcom_ms = supervisor_ticks_ms64();
    common_hal_busio_spi_write(self->bus, m, 1);
    return true;
}

static void end(sharpdisplay_framebuffer_obj_t *self) {
    static const uint8_t trailer[2] = {0, 0};
    common_hal_busio_spi_write(self->bus, trailer, self->jdi_display ? 2 : 1);
    common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    common_hal_busio_spi_unlock(self->bus);
}

void common_hal_sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self, uint8_t *dirty_rows) {
    if (!begin(self)) {
        // The display has cleared its record of these rows: they must go out
        // with the next transfer that can be made.
        self->full_refresh = true;
        return;
    }
    uint32_t stride = row_stride(self);
    const uint8_t *m = static_cast<const uint8_t *>(self->bufinfo.buf);
    for (uint32_t r = 0; r < self->height; r++) {
        if (self->full_refresh || (dirty_rows[r / 8] & (1u << (r & 7)))) {
            common_hal_busio_spi_write(self->bus, m + 1 + (size_t)stride * r, stride);
        }
    }
    end(self);
    self->full_refresh = false;
}

void sharpdisplay_framebuffer_background(sharpdisplay_framebuffer_obj_t *self) {
    if (supervisor_ticks_ms64() - self->last_vcom_ms < SHARPDISPLAY_VCOM_PERIOD_MS) {
        return;
    }
    // No rows: the command byte with VCOM inverted and the trailer.
    if (begin(self)) {
        end(self);
    }
}

void sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self) {
    if (self->bus != nullptr && self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        memcpy(&self->inline_bus, self->bus, sizeof(busio_spi_obj_t));
        self->inline_bus.has_lock = false;
        self->bus = &self->inline_bus;
    }
}

void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self) {
    gc_collect_ptr(self->bus);
}
