// Streaming dirty areas to a panel: each clipped area is cut into
// sub-rectangles that fit the refresh buffer, composited and sent with its
// address window. Shared by the bus-driven and e-paper displays.
#pragma once

#include "shared-module/displayio/bus_core.h"

// The refresh buffer holds this many 32-bit words; a wider row takes more,
// up to the second bound, and wider rows still are cut into column bands.
#define DISPLAYIO_BUFFER_WORDS 128
#define DISPLAYIO_MAX_ROW_WORDS 640

// How an area is cut: `rows` rows at a time, `columns` wide (the whole
// width unless a row does not fit), `pixels` pixels and `words` buffer
// words per sub-rectangle.
struct displayio_subrect_plan_t {
    uint32_t rows;
    uint32_t columns;
    uint32_t pixels;
    uint32_t words;
};

void displayio_plan_subrectangles(const displayio_display_core_t *core, bool SH1107_addressing,
                                  const displayio_area_t *clipped, displayio_subrect_plan_t *plan);
// Bytes of encoded pixels in a sub-rectangle.
uint32_t displayio_subrect_bytes(const displayio_display_core_t *core, const displayio_area_t *subrect);

// Sends one clipped area to a RAM-window panel through the bus; false when a
// bus transaction could not begin (the rest of the area was abandoned).
bool displayio_refresh_area(displayio_display_core_t *core, displayio_display_bus_t *bus, uint8_t write_ram_command,
                            const displayio_area_t *clipped);
// Refreshes the areas in the list through the bus. Areas abandoned on a busy
// bus are kept dirty for the next refresh.
void displayio_refresh_areas(displayio_display_core_t *core, displayio_display_bus_t *bus, uint8_t write_ram_command,
                             const displayio_area_t *areas);
