// The display and display-bus slots that outlive programs, and what happens
// to them at the end of a program and on release_displays().
#include "shared-module/displayio/__init__.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/framebufferio/FramebufferDisplay.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"

// Owns one display slot and one bus slot, whose base.type tells which kind of object lies in them.
// Allocation clears a free slot but leaves None's type in it, so it counts as taken only once
// another type is stored. Background work, garbage collection, the reset after a program and
// release each look at that type and pass the call to the matching driver. primary_display_number
// is kept separately, so it is read together with the state of the slot.
primary_display_t displays[1];
primary_display_bus_t display_buses[1];
int primary_display_number = -1;

// A null type is the state of the zeroed globals before first use; None's type is what allocation
// and release leave behind.
static bool slot_free(const vx_obj_base_t *base) {
    return base->type == nullptr || base->type == &vx_type_NoneType;
}

// Hands out the slot cleared of its former contents, or null when it is taken. The slot stays free
// until its user stores a real type, so an unfinished construction does not block it, but a second
// call before then returns the same slot.
primary_display_t *allocate_display() {
    if (!slot_free(&displays[0].base)) {
        return nullptr;
    }
    memset(&displays[0], 0, sizeof displays[0]);
    displays[0].base.type = &vx_type_NoneType;
    return &displays[0];
}

primary_display_t *allocate_display_or_raise() {
    primary_display_t *d = allocate_display();
    if (d == nullptr) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Too many displays"));
    }
    return d;
}

// Follows the same rule as allocate_display: the bus slot is reserved only when its user stores a
// type.
primary_display_bus_t *allocate_display_bus() {
    if (!slot_free(&display_buses[0].base)) {
        return nullptr;
    }
    memset(&display_buses[0], 0, sizeof display_buses[0]);
    display_buses[0].base.type = &vx_type_NoneType;
    return &display_buses[0];
}

primary_display_bus_t *allocate_display_bus_or_raise() {
    primary_display_bus_t *b = allocate_display_bus();
    if (b == nullptr) {
        vx_raise_RuntimeError(VX_ERROR_TEXT("Too many display busses; forgot displayio.release_displays() ?"));
    }
    return b;
}

// The display in the slot, by kind, as an object word; null when free.
static vx_obj_t slot_display() {
    // The members of the union share one address, so the same object word serves for every kind of
    // display.
    return slot_free(&displays[0].base) ? VX_OBJ_NULL : VX_OBJ_FROM_PTR(&displays[0]);
}

static void release_display_slot() {
    // Read once at the start, so that the later tests do not depend on what a release call does to
    // the slot.
    const vx_obj_type_t *type = displays[0].base.type;
    if (type == &framebufferio_framebufferdisplay_type) {
        release_framebufferdisplay(&displays[0].framebuffer_display);
    }
    if (type == &busdisplay_busdisplay_type) {
        release_busdisplay(&displays[0].display);
    } else if (type == &epaperdisplay_epaperdisplay_type) {
        release_epaperdisplay(&displays[0].epaper_display);
    }
    // Marked free last, after the driver has had its object intact.
    displays[0].base.type = &vx_type_NoneType;
}

static void release_bus_slot() {
    const vx_obj_type_t *type = display_buses[0].base.type;
    if (type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&display_buses[0].fourwire_bus);
    }
    if (type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&display_buses[0].i2cdisplay_bus);
    }
    if (type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_deinit(&display_buses[0].sharpdisplay);
    }
    display_buses[0].base.type = &vx_type_NoneType;
}

void common_hal_displayio_release_displays() {
    primary_display_number = -1;
    // The display goes before the bus, since it may be built on what the bus slot holds.
    if (!slot_free(&displays[0].base)) {
        release_display_slot();
    }
    if (!slot_free(&display_buses[0].base)) {
        release_bus_slot();
    }
    supervisor_stop_terminal();
}

vx_obj_t common_hal_displayio_get_primary_display() {
    // Both tests are needed: reset_displays can free the slot without touching the number, which
    // would then still be 0.
    if (primary_display_number == 0 && !slot_free(&displays[0].base)) {
        return slot_display();
    }
    return vx_const_none;
}

void common_hal_displayio_set_primary_display(vx_obj_t display) {
    if (display == vx_const_none) {
        primary_display_number = -1;
        return;
    }
    // With a free slot slot_display() gives the null word, so a null argument would compare equal
    // without the second test.
    if (display == slot_display() && display != VX_OBJ_NULL) {
        primary_display_number = 0;
        return;
    }
    // Reached by anything that is neither None nor the slot's own display; the previous choice is
    // kept.
    vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), VX_QSTR_display, VX_QSTR_Display,
                            VX_QSTR_None, (qstr)vx_obj_get_type(display)->name);
}

void common_hal_displayio_auto_primary_display() {
    // Acts only when no primary is set, so a display already chosen stays chosen.
    if (primary_display_number == -1 && !slot_free(&displays[0].base)) {
        primary_display_number = 0;
    }
}

void displayio_background() {
    // With an interrupt pending, display work is put off to a later call.
    if (vx_hal_is_interrupted()) {
        return;
    }
    const vx_obj_type_t *type = displays[0].base.type;
    if (type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_background(&displays[0].framebuffer_display);
    }
    if (type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_background(&displays[0].display);
    } else if (type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_background(&displays[0].epaper_display);
    }
    // This framebuffer lives in the bus slot, so it is served whatever the display slot holds.
    if (display_buses[0].base.type == &sharpdisplay_framebuffer_type) {
        sharpdisplay_framebuffer_background(&display_buses[0].sharpdisplay);
    }
}

// The end of a program: everything a display keeps must leave the Python
// heap, which goes with the program. A root group the program made is let
// go (the terminal takes its place).
void reset_displays() {
    // The bus first: its SPI or I2C object moves into the slot.
    const vx_obj_type_t *bus_type = display_buses[0].base.type;
    if (bus_type == &fourwire_fourwire_type) {
        fourwire_fourwire_reset(&display_buses[0].fourwire_bus);
    }
    if (bus_type == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_reset(&display_buses[0].i2cdisplay_bus);
    }
    if (bus_type == &sharpdisplay_framebuffer_type) {
        sharpdisplay_framebuffer_reset(&display_buses[0].sharpdisplay);
    }
    if (slot_free(&display_buses[0].base)) {
        // Turns a null type into None's, so that a free bus slot has one form from here on.
        display_buses[0].base.type = &vx_type_NoneType;
    }
    const vx_obj_type_t *type = displays[0].base.type;
    if (slot_free(&displays[0].base)) {
        return;
    }
    displayio_display_core_t *core = nullptr;
    if (type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_obj_t *fb = &displays[0].framebuffer_display;
        // The heap test tells a framebuffer made by the program from one that outlasts it; only
        // the latter lets the display go on.
        if (gc_ptr_on_heap(reinterpret_cast<void *>(fb->framebuffer))) {
            // A framebuffer made by the program goes with it, and so must
            // the display over it.
            release_display_slot();
            return;
        }
        core = &fb->core;
    }
    if (type == &busdisplay_busdisplay_type) {
        core = &displays[0].display.core;
    } else if (type == &epaperdisplay_epaperdisplay_type) {
        core = &displays[0].epaper_display.core;
    }
    // Only a root group on the heap is dropped. One held elsewhere survives the program and stays
    // in place.
    if (core != nullptr && core->current_group != nullptr && gc_ptr_on_heap(core->current_group)) {
        displayio_display_core_set_root_group(core, nullptr);
    }
    displayio_group_t *terminal = supervisor_terminal_group();
    // When the terminal is the current root group its flag is correct and is left set.
    if (terminal != nullptr && terminal->in_group && (core == nullptr || core->current_group != terminal)) {
        // It was in one of the program's groups, which are gone.
        terminal->in_group = false;
    }
    // The drivers' own resets come last, when the root group no longer points into the program's
    // heap.
    if (type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_reset(&displays[0].framebuffer_display);
    }
    if (type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_reset(&displays[0].display);
    } else if (type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_reset(&displays[0].epaper_display);
    }
}

// The slots lie outside the heap, so the collector would not find the heap objects they refer to;
// each driver reports its own here.
void displayio_gc_collect() {
    // A memory LCD's SPI object, display or not.
    if (display_buses[0].base.type == &sharpdisplay_framebuffer_type) {
        sharpdisplay_framebuffer_collect_ptrs(&display_buses[0].sharpdisplay);
    }
    const vx_obj_type_t *type = displays[0].base.type;
    if (type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_collect_ptrs(&displays[0].framebuffer_display);
    }
    if (type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_collect_ptrs(&displays[0].display);
    } else if (type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_collect_ptrs(&displays[0].epaper_display);
    }
    // The bus object of a bus that no display uses yet.
    if (slot_free(&displays[0].base) && !slot_free(&display_buses[0].base)) {
        // The type decides the call, which takes the slot as an object word instead of a typed
        // member pointer.
        const vx_obj_type_t *bus_type = display_buses[0].base.type;
        if (bus_type == &fourwire_fourwire_type) {
            fourwire_fourwire_collect_ptrs(VX_OBJ_FROM_PTR(&display_buses[0]));
        }
        if (bus_type == &i2cdisplaybus_i2cdisplaybus_type) {
            i2cdisplaybus_i2cdisplaybus_collect_ptrs(VX_OBJ_FROM_PTR(&display_buses[0]));
        }
    }
}
