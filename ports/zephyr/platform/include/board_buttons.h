// The board's BOOT button, read straight from its switch until the GPIO
// controllers carry it: true while it is held down.
#pragma once

bool board_boot_button_held();
