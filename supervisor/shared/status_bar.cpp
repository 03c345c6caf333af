// The status bar, written as the terminal's title sequence (operating-system
// command 0) to the serial console and the display terminal.
#include "supervisor/shared/status_bar.h"

#include "py/obj.h"
#include "py/vxversion.h"
#include "shared-bindings/supervisor/StatusBar.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

namespace {
bool _suspended;
// An update is owed. A forced request sets it and the next update that is not held back clears it.
bool _forced_dirty;
// The one callback entry that both a request and a resume queue; supervisor_status_bar_init must
// fill it in before either is called.
background_callback_t status_bar_background_cb;

void status_bar_background(void *data) {
    (void)data;
    // While suspended this leaves the flag set, so the owed update survives until the resume
    // queues the callback again.
    if (!_suspended && _forced_dirty) {
        supervisor_status_bar_update();
    }
}
}  // namespace

void supervisor_status_bar_init() {
    status_bar_background_cb.fun = status_bar_background;
    status_bar_background_cb.data = nullptr;
    supervisor_status_bar_obj_t *bar = &shared_module_supervisor_status_bar_obj;
    bar->base.type = &supervisor_status_bar_type;
    bar->console = true;
    bar->display = true;
    bar->updated = false;
}

void supervisor_status_bar_update() {
    if (_suspended) {
        // Only records the debt: the callback this queues writes nothing until updates are let go.
        supervisor_status_bar_request_update(true);
        return;
    }
    // Cleared before the writing starts, so a forced request made during it stays owed instead of
    // being lost.
    _forced_dirty = false;
    supervisor_status_bar_obj_t *bar = &shared_module_supervisor_status_bar_obj;
    bar->updated = true;
    // A sink that is switched off, or a console nobody is connected to,
    // does not get the text.
    bool hold_console = !bar->console || !serial_connected();
    bool hold_display = !bar->display;
    // The previous switch value is kept and put back below, so a sink that was already disabled
    // stays disabled afterwards.
    bool console_was = hold_console ? serial_console_write_disable(true) : false;
    bool display_was = hold_display ? serial_display_write_disable(true) : false;
    serial_write("\x1b]0;");
    serial_write("\xf0\x9f\x90\x8d");
    supervisor_execution_status();
    serial_write(" | ");
    serial_write(VX_VERSION_STRING);
    // Ends the title sequence opened above; without it a terminal would take later output as part
    // of the title.
    serial_write("\x1b\\");
    if (hold_console) {
        serial_console_write_disable(console_was);
    }
    if (hold_display) {
        serial_display_write_disable(display_was);
    }
}

void supervisor_status_bar_request_update(bool force) {
    if (force) {
        _forced_dirty = true;
    }
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_suspend() {
    _suspended = true;
}

void supervisor_status_bar_resume() {
    _suspended = false;
    // Queued whether or not an update is owed; the callback checks the flag and does nothing when
    // it is clear.
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_clear() {
    if (!_suspended) {
        serial_write("\x1b]0;\x1b\\");
    }
}
