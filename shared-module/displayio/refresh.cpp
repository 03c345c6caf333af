// Cutting dirty areas into buffer-sized sub-rectangles and streaming them.
#include "shared-module/displayio/refresh.h"

#include <cstring>

#include "shared-module/displayio/Group.h"
#include "supervisor/shared/background_callback.h"

void displayio_plan_subrectangles(const displayio_display_core_t *core, bool SH1107_addressing,
                                  const displayio_area_t *clipped, displayio_subrect_plan_t *plan) {
    const _displayio_colorspace_t *cs = &core->colorspace;
    uint32_t depth = cs->depth;
    uint32_t ppw = depth >= 32 ? 1 : 32 / depth;
    uint32_t width = displayio_area_width(clipped);
    uint32_t height = displayio_area_height(clipped);
    plan->columns = width;
    plan->rows = height;
    plan->pixels = width * height;
    plan->words = DISPLAYIO_BUFFER_WORDS;
    if (SH1107_addressing) {
        plan->rows = 8;
        plan->pixels = width * 8;
        plan->words = (plan->pixels + ppw - 1) / ppw;
        return;
    }
    if (plan->pixels <= DISPLAYIO_BUFFER_WORDS * ppw) {
        return;
    }
    uint32_t rows = DISPLAYIO_BUFFER_WORDS * ppw / width;
    if (rows == 0) {
        rows = 1;
    }
    if (depth < 8 && !cs->pixels_in_byte_share_row) {
        // Pixels packed by column: whole bytes of rows at a time.
        uint32_t ppb = 8 / depth;
        rows = rows < ppb ? ppb : rows - rows % ppb;
    }
    if (rows > height) {
        rows = height;
    }
    plan->rows = rows;
    uint32_t columns = width;
    if ((rows * columns + ppw - 1) / ppw > DISPLAYIO_MAX_ROW_WORDS) {
        // Rows this wide are sent in column bands of whole cells.
        uint32_t cell = 1;
        if (depth < 8 && cs->pixels_in_byte_share_row) {
            cell = (8 / depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1);
        }
        columns = DISPLAYIO_MAX_ROW_WORDS * ppw / rows;
        columns -= columns % cell;
        if (columns == 0) {
            columns = cell;
        }
    }
    plan->columns = columns;
    plan->pixels = rows * columns;
    plan->words = (plan->pixels + ppw - 1) / ppw;
}

uint32_t displayio_subrect_bytes(const displayio_display_core_t *core, const displayio_area_t *subrect) {
    uint32_t depth = core->colorspace.depth;
    uint32_t size = displayio_area_size(subrect);
    return depth >= 8 ? size * (depth / 8) : size / (8 / depth);
}

bool displayio_refresh_area(displayio_display_core_t *core, displayio_display_bus_t *bus, uint8_t write_ram_command,
                            const displayio_area_t *clipped) {
    displayio_subrect_plan_t plan;
    displayio_plan_subrectangles(core, bus->SH1107_addressing, clipped, &plan);
    uint32_t buffer[plan.words + 1];
    uint32_t mask_words = plan.pixels / 32 + 1;
    uint32_t mask[mask_words];
    for (int32_t y = clipped->y1; y < clipped->y2; y += (int32_t)plan.rows) {
        for (int32_t x = clipped->x1; x < clipped->x2; x += (int32_t)plan.columns) {
            displayio_area_t sub = {(int16_t)x, (int16_t)y, (int16_t)(x + (int32_t)plan.columns),
                                    (int16_t)(y + (int32_t)plan.rows), nullptr};
            if (sub.x2 > clipped->x2) {
                sub.x2 = clipped->x2;
            }
            if (sub.y2 > clipped->y2) {
                sub.y2 = clipped->y2;
            }
            uint32_t bytes = displayio_subrect_bytes(core, &sub);
            memset(mask, 0, mask_words * sizeof(uint32_t));
            memset(buffer, 0, (plan.words + 1) * sizeof(uint32_t));
            displayio_display_core_fill_area(core, &sub, mask, buffer);
            displayio_display_bus_set_region_to_update(bus, core, &sub);
            if (!displayio_display_bus_begin_transaction(bus)) {
                return false;
            }
            if (!bus->data_as_commands) {
                bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &write_ram_command, 1);
            }
            bus->send(bus->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, reinterpret_cast<uint8_t *>(buffer), bytes);
            displayio_display_bus_end_transaction(bus);
            // USB, audio and the rest keep running during a long refresh.
            background_callback_run_all();
        }
    }
    displayio_display_bus_flush(bus);
    return true;
}

void displayio_refresh_areas(displayio_display_core_t *core, displayio_display_bus_t *bus, uint8_t write_ram_command,
                             const displayio_area_t *areas) {
    displayio_area_t abandoned = {0, 0, 0, 0, nullptr};
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        displayio_area_t clipped;
        if (!displayio_display_core_clip_area(core, a, &clipped)) {
            continue;
        }
        if (!displayio_refresh_area(core, bus, write_ram_command, &clipped)) {
            displayio_area_union(&abandoned, &clipped, &abandoned);
        }
    }
    displayio_display_core_finish_refresh(core);
    // What could not be sent stays to be drawn: the root group redraws it
    // as it would the place of a removed layer.
    if (!displayio_area_empty(&abandoned)) {
        if (core->current_group != nullptr) {
            displayio_group_mark_dirty(core->current_group, &abandoned);
        } else {
            core->full_refresh = true;
        }
    }
}
