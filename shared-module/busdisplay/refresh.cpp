// Bus-driven displays: refreshing, frame pacing, background refresh, and
// what a display does between programs.
#include "shared-bindings/busdisplay/BusDisplay.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/vxhal.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-module/displayio/refresh.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// Decides when a bus display is redrawn and hands the changed areas to the shared refresh code.
// Manual refreshes pass through the pacing check, background ones through a frame timer, and both
// end in this function, which gives up quietly if the bus is busy or the core refuses to start.
// The auto_refresh flag is shared by both paths and also stands for one held tick request, so it
// should change only through its setter.
void busdisplay_busdisplay_refresh_display(busdisplay_busdisplay_obj_t *self) {
    if (!displayio_display_bus_is_free(&self->bus)) {
        return;
    }
    if (!displayio_display_core_start_refresh(&self->core)) {
        return;
    }
    const displayio_area_t *areas = displayio_display_core_get_refresh_areas(&self->core);
    displayio_refresh_areas(&self->core, &self->bus, self->write_ram_command, areas);
}

bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame) {
    // Pacing may refuse the frame, and then first_manual_refresh stays set for the next call. It
    // is cleared only once a frame has been accepted.
    if (!displayio_display_core_pace(&self->core, self->auto_refresh, self->first_manual_refresh,
                                     &self->last_refresh_call, target_ms_per_frame, maximum_ms_per_real_frame)) {
        return false;
    }
    self->first_manual_refresh = false;
    busdisplay_busdisplay_refresh_display(self);
    return true;
}

bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self) {
    return self->auto_refresh;
}

void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    // Enable and disable are called only on a real change, which keeps them paired; setting true
    // twice requests the tick once.
    if (auto_refresh != self->auto_refresh) {
        if (auto_refresh) {
            supervisor_enable_tick();
        } else {
            supervisor_disable_tick();
        }
    }
    self->auto_refresh = auto_refresh;
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self) {
    // The comparison is strict: with 16 ms per frame, a redraw starts once at least 17 ms have
    // passed since the last refresh.
    if (self->auto_refresh && supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        busdisplay_busdisplay_refresh_display(self);
    }
}

void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}

// After a program: refresh on its own again and show the terminal unless
// something else is shown.
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, true);
    supervisor_start_terminal(self->core.width, self->core.height);
    displayio_group_t *terminal = supervisor_terminal_group();
    if (terminal != nullptr) {
        // A program may have moved the terminal group, so it is put back at the origin even if it
        // is already shown somewhere.
        common_hal_displayio_group_set_x(terminal, 0);
        common_hal_displayio_group_set_y(terminal, 0);
        if (!terminal->in_group) {
            displayio_display_core_set_root_group(&self->core, terminal);
        }
    }
}
