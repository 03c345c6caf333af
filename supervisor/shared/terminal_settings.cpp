// The display terminal's settings, read at start-up and whenever the
// terminal asks again.
#include "supervisor/shared/terminal_settings.h"

#include "supervisor/shared/settings.h"

namespace {
supervisor_terminal_settings_t _settings;
}

void supervisor_terminal_settings_load() {
    if (settings_get_str("VELORDISK_TERMINAL_FONT", _settings.font, sizeof _settings.font) != SETTINGS_OK) {
        _settings.font[0] = 0;
    }
    vx_int_t scale;
    _settings.scale = settings_get_int("VELORDISK_TERMINAL_SCALE", &scale) == SETTINGS_OK ? scale : 0;
}

const supervisor_terminal_settings_t *supervisor_terminal_settings() {
    return &_settings;
}
