// gifio.OnDiskGif: the type and its operations.
#pragma once

#include "shared-module/gifio/OnDiskGif.h"

extern const vx_obj_type_t gifio_ondiskgif_type;

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, vx_obj_t file, bool use_palette);
// Decodes the next frame (after the last, the first again); its delay in
// seconds.
float common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self);
void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self);
bool common_hal_gifio_ondiskgif_deinited(gifio_ondiskgif_t *self);
