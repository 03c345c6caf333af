// The single display slot and the single display-bus slot: records outside
// the Python heap, so that a display keeps running (showing the terminal)
// between programs. A slot is free when its type is None's (or null).
#pragma once

#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/displayio/bus_slot.h"
#include "shared-module/epaperdisplay/EPaperDisplay.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"

union primary_display_t {
    vx_obj_base_t base;
    busdisplay_busdisplay_obj_t display;
    epaperdisplay_epaperdisplay_obj_t epaper_display;
    framebufferio_framebufferdisplay_obj_t framebuffer_display;
};

extern primary_display_t displays[1];
extern primary_display_bus_t display_buses[1];
// 0 when the slot's display is the primary display, -1 for none.
extern int primary_display_number;

primary_display_t *allocate_display();
primary_display_t *allocate_display_or_raise();
primary_display_bus_t *allocate_display_bus();
primary_display_bus_t *allocate_display_bus_or_raise();

// From the supervisor's background tick: the display's own background work.
void displayio_background();
// From the end of every program (the run loop's teardown).
void reset_displays();
void displayio_gc_collect();
