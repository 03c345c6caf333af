// Compositing one tile grid into a refresh buffer: the geometry of one call
// (which grid pixels land where in the buffer), and the pixel loops that
// shade and store them front to back under the coverage mask.
//
// There are two implementations of the loops: the general one follows the
// per-pixel rules literally for every source, shader and output format; the
// fast ones step through tiles and source rows incrementally for in-memory
// bitmaps. Both must give the same pixels; the tests cross-check them with
// displayio_compose_general_only.
#pragma once

#include <cstdint>

#include "shared-module/displayio/TileGrid.h"

struct displayio_compose_job_t {
    const displayio_area_t *area;   // the buffer's rectangle
    const displayio_buffer_transform_t *transform;
    uint32_t area_width;
    // Grid pixels at display scale, relative to the grid's screen area:
    // x from sx to ex along the grid's own x axis, y from sy to ey.
    int32_t sx, ex, sy, ey;
    // Buffer offset of (sx, sy) and the offset steps along the grid's axes.
    int32_t start;
    int32_t x_stride;
    int32_t y_stride;
};

// Fills in the job for the part `overlap` of the grid's screen area that lies
// in `area`; false when nothing is to be drawn.
bool displayio_compose_setup(const displayio_tilegrid_t *self, const displayio_area_t *area,
                             const displayio_area_t *overlap, displayio_compose_job_t *job);
// Shades and stores the job's pixels; true when every one was opaque.
bool displayio_compose_run(displayio_tilegrid_t *self, const uint8_t *tiles, const _displayio_colorspace_t *colorspace,
                           const displayio_compose_job_t *job, uint32_t *mask, uint32_t *buffer);
bool displayio_compose_run_general(displayio_tilegrid_t *self, const uint8_t *tiles,
                                   const _displayio_colorspace_t *colorspace, const displayio_compose_job_t *job,
                                   uint32_t *mask, uint32_t *buffer);

// Set by the tests to route every grid through the general loops.
extern bool displayio_compose_general_only;

// Stores an encoded pixel at a buffer offset in the colour space's layout.
void displayio_compose_store(const _displayio_colorspace_t *colorspace, uint32_t area_width, uint32_t *buffer,
                             int32_t offset, uint32_t pixel);
