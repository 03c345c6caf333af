// Addresses the linker decides: where the firmware's RAM image ends.
#pragma once

char *z_image_ram_end();
#define _image_ram_end (z_image_ram_end())
