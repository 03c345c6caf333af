// E-paper displays: command sequences with busy waits, refreshes plane by
// plane, completion in the background, and the minimum time between
// refreshes.
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/refresh.h"
#include "shared-module/displayio/sequence.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// How long a busy pin may stay busy before the panel counts as stuck: the
// refresh time plus this margin.
#define BUSY_MARGIN_MS 10000

// A copy of a sequence outside the Python heap: the display keeps using it
// after the program that gave it has ended.
static uint8_t *keep_sequence(const uint8_t *sequence, uint16_t length) {
    uint8_t *copy = static_cast<uint8_t *>(port_malloc(length > 0 ? length : 1, false));
    if (copy == nullptr) {
        vx_raise_MemoryError();
    }
    memcpy(copy, sequence, length);
    return copy;
}

static bool busy_now(epaperdisplay_epaperdisplay_obj_t *self) {
    return self->busy != nullptr && common_hal_digitalio_digitalinout_get_value(self->busy) == self->busy_state;
}

// Waits while the busy pin reads busy, keeping background work going; false
// when it stays busy too long. A keyboard interrupt ends the wait early.
static bool wait_while_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    uint64_t limit = supervisor_ticks_ms64() + self->refresh_time + BUSY_MARGIN_MS;
    while (busy_now(self)) {
        if (vx_hal_is_interrupted()) {
            return true;
        }
        if (supervisor_ticks_ms64() > limit) {
            return false;
        }
        vx_hal_delay_ms(1);
    }
    return true;
}

// Sends a checked command sequence; false when the busy pin timed out (the
// rest of the sequence is not sent).
static bool send_command_sequence(epaperdisplay_epaperdisplay_obj_t *self, bool wait_for_busy,
                                  const uint8_t *sequence, uint16_t length) {
    size_t pos = 0;
    displayio_sequence_entry_t e;
    displayio_display_bus_t *bus = &self->bus;
    while (displayio_sequence_next(sequence, length, &pos, self->two_byte_sequence_length, &e)) {
        while (!displayio_display_bus_begin_transaction(bus)) {
            if (vx_hal_is_interrupted()) {
                return true;
            }
            background_callback_run_all();
        }
        bus->send(bus->bus, DISPLAY_COMMAND, self->chip_select, &e.command, 1);
        bus->send(bus->bus, DISPLAY_DATA, self->chip_select, e.data, e.data_length);
        displayio_display_bus_end_transaction(bus);
        if (e.has_delay) {
            vx_hal_delay_ms(e.delay_ms);
        }
        if (wait_for_busy && !wait_while_busy(self)) {
            return false;
        }
        if (vx_hal_is_interrupted()) {
            return true;
        }
    }
    return true;
}

void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const epaperdisplay_construct_args_t *a) {
    self->busy = nullptr;
    self->start_sequence = self->stop_sequence = self->refresh_sequence = nullptr;
    self->refreshing = false;
    self->acep = a->acep;
    self->grayscale = a->grayscale;
    self->two_byte_sequence_length = a->two_byte_sequence_length;
    self->chip_select = a->always_toggle_chip_select ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    self->write_black_ram_command = a->write_black_ram_command;
    self->write_color_ram_command = a->write_color_ram_command;
    self->black_bits_inverted = a->black_bits_inverted;
    self->color_bits_inverted = a->color_bits_inverted;
    self->busy_state = a->busy_state;
    self->milliseconds_per_frame = (uint32_t)(a->seconds_per_frame * 1000);
    self->refresh_time = (uint32_t)(a->refresh_time * 1000);
    self->start_up_time_ms = (uint32_t)(a->start_up_time * 1000);

    bool fourcolor = a->highlight_color2 != 0;
    uint16_t depth = 1;
    bool grayscale = true;
    if (a->acep || a->spectra6) {
        depth = 4;
        grayscale = false;
    } else if (fourcolor && a->write_color_ram_command == NO_COMMAND) {
        depth = 2;
        grayscale = false;
    }
    displayio_display_core_construct(&self->core, a->width, a->height, a->rotation, depth, grayscale, true, 1, true,
                                     true);
    _displayio_colorspace_t *cs = &self->core.colorspace;
    if (a->highlight_color != 0) {
        cs->tricolor = !fourcolor;
        cs->fourcolor = fourcolor;
        cs->tricolor_hue = displayio_colorspace_hue(a->highlight_color);
        self->hue = cs->tricolor_hue;
    }
    if (fourcolor) {
        cs->fourcolor_hue = displayio_colorspace_hue(a->highlight_color2);
    }
    cs->sevencolor = a->acep;
    cs->sixcolor = a->spectra6;
    displayio_display_bus_construct(&self->bus, a->bus, a->ram_width, a->ram_height, a->colstart, a->rowstart,
                                    a->set_column_window_command, a->set_row_window_command,
                                    a->set_current_column_command, a->set_current_row_command, false,
                                    a->always_toggle_chip_select, false, a->address_little_endian);
    self->start_sequence = keep_sequence(a->start_sequence, a->start_sequence_len);
    self->start_sequence_len = a->start_sequence_len;
    self->stop_sequence = keep_sequence(a->stop_sequence, a->stop_sequence_len);
    self->stop_sequence_len = a->stop_sequence_len;
    self->refresh_sequence = keep_sequence(a->refresh_sequence, a->refresh_sequence_len);
    self->refresh_sequence_len = a->refresh_sequence_len;
    bool owned;
    vx_obj_t d = digitalinout_protocol_from_pin(a->busy_pin, VX_QSTR_busy_pin, true, true, &owned);
    if (d != vx_const_none) {
        self->busy = VX_OBJ_TO_PTR<digitalio_digitalinout_obj_t>(d);
        common_hal_digitalio_digitalinout_switch_to_input(self->busy, PULL_NONE);
        common_hal_never_reset_pin(self->busy->pin);
    }
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal);
    }
}

uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->core.last_refresh == 0) {
        return 0;
    }
    uint64_t elapsed = supervisor_ticks_ms64() - self->core.last_refresh;
    return elapsed < self->milliseconds_per_frame ? (uint32_t)(self->milliseconds_per_frame - elapsed) : 0;
}

static void finish_panel_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    supervisor_disable_tick();
    self->refreshing = false;
    send_command_sequence(self, false, self->stop_sequence, self->stop_sequence_len);
}

void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self) {
    if (!self->refreshing) {
        return;
    }
    bool done;
    if (self->busy != nullptr) {
        done = !busy_now(self);
    } else {
        done = supervisor_ticks_ms64() - self->core.last_refresh > self->refresh_time;
    }
    if (done) {
        finish_panel_refresh(self);
    }
}

bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    epaperdisplay_epaperdisplay_background(self);
    return self->refreshing;
}

// Resets the panel and sends the start sequence; false when the bus is busy
// or a refresh is in progress.
static bool start_panel_refresh(epaperdisplay_epaperdisplay_obj_t *self, bool *timed_out) {
    if (!displayio_display_bus_is_free(&self->bus) || !displayio_display_core_start_refresh(&self->core)) {
        return false;
    }
    self->bus.bus_reset(self->bus.bus);
    vx_hal_delay_ms(self->start_up_time_ms);
    if (!send_command_sequence(self, true, self->start_sequence, self->start_sequence_len)) {
        *timed_out = true;
    }
    return true;
}

static void end_panel_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    send_command_sequence(self, false, self->refresh_sequence, self->refresh_sequence_len);
    supervisor_enable_tick();
    self->refreshing = true;
    displayio_display_core_finish_refresh(&self->core);
}

// Writes one plane of an area: the window, the plane's RAM command, then the
// composited sub-rectangles.
static void write_plane(epaperdisplay_epaperdisplay_obj_t *self, const displayio_area_t *clipped, bool color_plane) {
    displayio_display_core_t *core = &self->core;
    displayio_display_bus_t *bus = &self->bus;
    _displayio_colorspace_t *cs = &core->colorspace;
    const _displayio_colorspace_t saved = *cs;
    bool draw = true;
    if (!color_plane) {
        if (!self->acep) {
            cs->grayscale = true;
            cs->grayscale_bit = 7;
        }
    } else if (self->grayscale) {
        cs->grayscale = true;
        cs->grayscale_bit = 6;
    } else if (cs->tricolor) {
        cs->grayscale = false;
    } else if (!(cs->sixcolor || cs->sevencolor)) {
        draw = false;
    }
    bool inverted = color_plane ? self->color_bits_inverted : self->black_bits_inverted;
    if (bus->row_command != NO_COMMAND) {
        displayio_display_bus_set_region_to_update(bus, core, clipped);
    }
    while (!displayio_display_bus_begin_transaction(bus)) {
        background_callback_run_all();
    }
    uint8_t command = (uint8_t)(color_plane ? self->write_color_ram_command : self->write_black_ram_command);
    bus->send(bus->bus, DISPLAY_COMMAND, self->chip_select, &command, 1);
    displayio_subrect_plan_t plan;
    displayio_plan_subrectangles(core, false, clipped, &plan);
    uint32_t buffer[plan.words + 1];
    uint32_t mask[plan.pixels / 32 + 1];
    for (int32_t y = clipped->y1; y < clipped->y2; y += (int32_t)plan.rows) {
        for (int32_t x = clipped->x1; x < clipped->x2; x += (int32_t)plan.columns) {
            displayio_area_t sub = {(int16_t)x, (int16_t)y, (int16_t)(x + (int32_t)plan.columns),
                                    (int16_t)(y + (int32_t)plan.rows), nullptr};
            sub.x2 = sub.x2 > clipped->x2 ? clipped->x2 : sub.x2;
            sub.y2 = sub.y2 > clipped->y2 ? clipped->y2 : sub.y2;
            memset(mask, 0, sizeof mask);
            memset(buffer, 0, sizeof buffer);
            if (draw) {
                displayio_display_core_fill_area(core, &sub, mask, buffer);
            }
            if (inverted) {
                for (uint32_t i = 0; i < plan.words + 1; i++) {
                    buffer[i] = ~buffer[i];
                }
            }
            bus->send(bus->bus, DISPLAY_DATA, self->chip_select, reinterpret_cast<uint8_t *>(buffer),
                      displayio_subrect_bytes(core, &sub));
            background_callback_run_all();
        }
    }
    displayio_display_bus_end_transaction(bus);
    *cs = saved;
}

// ACEP panels are cleared to white before each picture.
static bool clear_acep(epaperdisplay_epaperdisplay_obj_t *self) {
    bool timed_out = false;
    if (!start_panel_refresh(self, &timed_out)) {
        return false;
    }
    displayio_display_bus_t *bus = &self->bus;
    while (!displayio_display_bus_begin_transaction(bus)) {
        background_callback_run_all();
    }
    uint8_t command = (uint8_t)self->write_black_ram_command;
    bus->send(bus->bus, DISPLAY_COMMAND, self->chip_select, &command, 1);
    uint8_t white[128];
    memset(white, 0x77, sizeof white);
    uint32_t row = (uint32_t)self->core.area.x2 / 2;
    for (int32_t y = 0; y < self->core.area.y2; y++) {
        for (uint32_t done = 0; done < row; done += sizeof white) {
            uint32_t n = row - done < sizeof white ? row - done : sizeof white;
            bus->send(bus->bus, DISPLAY_DATA, self->chip_select, white, n);
        }
    }
    displayio_display_bus_end_transaction(bus);
    // The clear is a refresh of its own; its finish keeps the picture's
    // dirty state, which the refresh after it needs.
    bool full = self->core.full_refresh;
    send_command_sequence(self, false, self->refresh_sequence, self->refresh_sequence_len);
    supervisor_enable_tick();
    self->refreshing = true;
    self->core.refresh_in_progress = false;
    self->core.full_refresh = full;
    uint64_t limit = supervisor_ticks_ms64() + self->refresh_time + BUSY_MARGIN_MS;
    self->core.last_refresh = supervisor_ticks_ms64();
    while (self->refreshing && !vx_hal_is_interrupted()) {
        if (supervisor_ticks_ms64() > limit) {
            return false;
        }
        epaperdisplay_epaperdisplay_background(self);
        vx_hal_delay_ms(1);
    }
    return !timed_out;
}

static bool refresh_panel(epaperdisplay_epaperdisplay_obj_t *self, bool *timed_out) {
    if (self->refreshing && self->busy != nullptr && !busy_now(self)) {
        finish_panel_refresh(self);
    }
    if (self->core.current_group == nullptr) {
        return true;
    }
    if (common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self) != 0 ||
        !displayio_display_bus_is_free(&self->bus)) {
        return false;
    }
    const displayio_area_t *areas;
    if (self->core.full_refresh || self->bus.row_command == NO_COMMAND) {
        self->core.area.next = nullptr;
        areas = &self->core.area;
    } else {
        areas = displayio_group_get_refresh_areas(self->core.current_group, nullptr);
        if (areas == nullptr) {
            return true;
        }
    }
    if (self->acep && !clear_acep(self)) {
        *timed_out = true;
        return true;
    }
    if (!start_panel_refresh(self, timed_out)) {
        return false;
    }
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        displayio_area_t clipped;
        if (!displayio_display_core_clip_area(&self->core, a, &clipped)) {
            continue;
        }
        write_plane(self, &clipped, false);
        if (self->write_color_ram_command != NO_COMMAND) {
            write_plane(self, &clipped, true);
        }
    }
    end_panel_refresh(self);
    return true;
}

bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    bool timed_out = false;
    bool ok = refresh_panel(self, &timed_out);
    if (timed_out) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Display busy timed out"));
    }
    return ok;
}

void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint16_t length,
                                                                float seconds_per_frame) {
    uint8_t *copy = keep_sequence(start_sequence, length);
    port_free(self->start_sequence);
    self->start_sequence = copy;
    self->start_sequence_len = length;
    self->milliseconds_per_frame = (uint32_t)(seconds_per_frame * 1000);
}

void common_hal_epaperdisplay_epaperdisplay_set_rotation(epaperdisplay_epaperdisplay_obj_t *self, int rotation) {
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    rotation = ((rotation % 360) + 360) % 360;
    bool will_be = rotation == 90 || rotation == 270;
    if (transposed != will_be) {
        uint16_t w = self->core.width;
        self->core.width = self->core.height;
        self->core.height = w;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    if (&displays[0].epaper_display == self) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    self->core.full_refresh = true;
}

void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}

void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self) {
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal);
    }
    self->core.full_refresh = true;
}

// Waits for a running refresh (within the busy bound; at the end of a
// program there is nobody to tell of a stuck panel) and puts the panel to
// sleep.
void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->refreshing) {
        wait_while_busy(self);
        finish_panel_refresh(self);
    }
    displayio_display_core_release(&self->core);
    if (self->busy != nullptr) {
        common_hal_digitalio_digitalinout_deinit(self->busy);
        port_free(self->busy);
        self->busy = nullptr;
    }
    port_free(self->start_sequence);
    port_free(self->stop_sequence);
    port_free(self->refresh_sequence);
    self->start_sequence = self->stop_sequence = self->refresh_sequence = nullptr;
}

uint32_t maybe_refresh_epaperdisplay() {
    if (displays[0].base.type != &epaperdisplay_epaperdisplay_type) {
        return 0;
    }
    epaperdisplay_epaperdisplay_obj_t *self = &displays[0].epaper_display;
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal == nullptr || self->core.current_group != terminal || !self->core.full_refresh) {
        return 0;
    }
    bool timed_out = false;
    if (refresh_panel(self, &timed_out)) {
        return 0;
    }
    uint32_t t = common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self);
    return t > 0 ? t : 1;
}
