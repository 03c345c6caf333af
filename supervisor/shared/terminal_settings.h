// The display terminal's settings: the font file and the scale from the
// settings file, kept for the terminal to use when it starts.
#pragma once

#include <cstdint>

struct supervisor_terminal_settings_t {
    char font[129];  // VELORDISK_TERMINAL_FONT, "" when not set
    int32_t scale;   // VELORDISK_TERMINAL_SCALE, 0 when not set
};

// Reads both settings again (a bad value is reported and counts as not set).
void supervisor_terminal_settings_load();
const supervisor_terminal_settings_t *supervisor_terminal_settings();
