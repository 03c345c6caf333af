// Runs a scene program on the interpreter core with the display scene code,
// then composites its root group as a display would and prints the panel's
// pixels, so that a checker can compare them with its own rendering.
//
//   vx_scene_driver [--general] [--framebuffer | --bus K | --bench N] PROGRAM.py
//
// The program defines
//   CONFIG  a dict: width, height (as seen in the rotation), rotation, depth,
//           and optionally grayscale, grayscale_bit, pixels_in_byte_share_row,
//           bytes_per_cell, reverse_pixels_in_byte, reverse_bytes_in_word,
//           tricolor, tricolor_hue, fourcolor, fourcolor_hue, sixcolor,
//           sevencolor, seed (for the buffer splits)
//   root    the root Group
//   STEPS   (optional) how many times to call step(i) after the first frame
//   step    (optional) a function changing the scene
// For every frame it prints the refresh areas and every panel pixel:
//   areas N x1 y1 x2 y2 ...
//   frame W H
//   one line per panel row of hexadecimal pixel values
// Each area is composited as randomly cut sub-rectangles (as displays cut
// their areas to fit a buffer), so the result must not depend on the cuts.
// With --general every tile grid and vector shape goes through the general
// pixel loop.
// With --bus K the frames go through the refresh of a bus display instead,
// to a stand-in RAM-window panel (16-bit pixels only) whose K-th bus
// transaction cannot begin.
// With --framebuffer the frames go through a framebuffer display over a
// stand-in framebuffer laid out as CONFIG says (also first_pixel_offset and
// row_padding); the dirty rows it is told of are printed as "rows ...".
// With --bench N it instead composites N full frames cut as a bus display
// cuts them and prints nothing: bench/display.sh measures that under
// callgrind (the frames are in bench_composite_frames).
//
// The driver supplies its own displayio module (the scene types only), and
// stands in for the supervisor clock the display core reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxprint.h"
#include "py/vxstate.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Colorspace.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/compose.h"
#include "shared-module/displayio/display_core.h"
#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/refresh.h"
#include "shared-bindings/framebufferio/FramebufferDisplay.h"
#include "shared-module/vectorio/VectorShape.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

uint64_t supervisor_ticks_ms64() {
    return 0;
}

bool vx_hal_is_interrupted() {
    return false;
}

void supervisor_enable_tick() {}
void supervisor_disable_tick() {}

// No filesystem: every file is missing.
static vx_obj_t no_open(size_t n_args, const vx_obj_t *args, vx_map_t *kw_args) {
    (void)n_args;
    (void)args;
    (void)kw_args;
    vx_raise_OSError(2);
}
VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_open_obj, 1, no_open);

// bitmap_from_buffer(width, height, bits, buffer), a global of the program:
// a bitmap over the buffer's memory, as other modules make them (32-bit
// values included).
static vx_obj_t bitmap_from_buffer(size_t n_args, const vx_obj_t *args) {
    vx_buffer_info_t info;
    vx_get_buffer_raise(args[3], &info, VX_BUFFER_RW);
    displayio_bitmap_t *self = vx_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct_from_buffer(self, (uint32_t)vx_obj_get_int(args[0]),
                                                      (uint32_t)vx_obj_get_int(args[1]),
                                                      (uint32_t)vx_obj_get_int(args[2]),
                                                      static_cast<uint32_t *>(info.buf), false);
    return VX_OBJ_FROM_PTR(self);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bitmap_from_buffer_obj, 4, 4, bitmap_from_buffer);

static const vx_rom_map_elem_t displayio_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_displayio)},
    {VX_ROM_QSTR(VX_QSTR_Bitmap), VX_ROM_PTR(&displayio_bitmap_type)},
    {VX_ROM_QSTR(VX_QSTR_ColorConverter), VX_ROM_PTR(&displayio_colorconverter_type)},
    {VX_ROM_QSTR(VX_QSTR_Colorspace), VX_ROM_PTR(&displayio_colorspace_type)},
    {VX_ROM_QSTR(VX_QSTR_Group), VX_ROM_PTR(&displayio_group_type)},
    {VX_ROM_QSTR(VX_QSTR_Palette), VX_ROM_PTR(&displayio_palette_type)},
    {VX_ROM_QSTR(VX_QSTR_TileGrid), VX_ROM_PTR(&displayio_tilegrid_type)},
};
static VX_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);
extern const vx_obj_module_t displayio_module;
const vx_obj_module_t displayio_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&displayio_module_globals)};

static uint64_t rng_state = 1;
static uint32_t rng() {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(rng_state >> 33);
}

// The panel's memory: one value per pixel.
static std::vector<uint32_t> panel;
static displayio_display_core_t core;

static vx_obj_t global(vx_obj_dict_t *g, const char *name) {
    vx_map_elem_t *e = vx_map_lookup(&g->map, VX_OBJ_NEW_QSTR(qstr_from_str(name)), VX_MAP_LOOKUP);
    return e == nullptr ? VX_OBJ_NULL : e->value;
}

static vx_int_t config_int(vx_obj_t config, const char *key, vx_int_t dflt) {
    vx_map_elem_t *e = vx_map_lookup(&VX_OBJ_TO_PTR<vx_obj_dict_t>(config)->map,
                                     VX_OBJ_NEW_QSTR(qstr_from_str(key)), VX_MAP_LOOKUP);
    return e == nullptr ? dflt : vx_obj_get_int(e->value);
}

// Reads pixel (x, y) of a sub-rectangle buffer laid out as the compositor
// writes it.
static uint32_t buffer_pixel(const _displayio_colorspace_t *cs, const uint32_t *buffer, uint32_t w, uint32_t x,
                             uint32_t y) {
    uint32_t o = y * w + x;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(buffer);
    switch (cs->depth) {
        case 16:
            return reinterpret_cast<const uint16_t *>(buffer)[o];
        case 32:
            return buffer[o];
        case 24:
            return b[3 * o] | b[3 * o + 1] << 8 | b[3 * o + 2] << 16;
        case 8:
            return b[o];
        default:
            break;
    }
    uint32_t ppb = 8 / cs->depth;
    if (!cs->pixels_in_byte_share_row) {
        uint32_t row = o / w, col = o % w;
        o = row % ppb + ppb * (col + (row / ppb) * w);
    }
    uint32_t shift = cs->depth * (o % ppb);
    if (cs->reverse_pixels_in_byte) {
        shift = cs->depth * (ppb - 1) - shift;
    }
    return (b[o / ppb] >> shift) & ((1u << cs->depth) - 1);
}

static void composite(const displayio_area_t *sub) {
    uint32_t w = displayio_area_width(sub), h = displayio_area_height(sub);
    size_t pixels = (size_t)w * h;
    // Kept between calls: nothing with a destructor lives in a frame the
    // compositor runs under.
    static std::vector<uint32_t> buffer, mask;
    buffer.assign(pixels + 2, 0);
    mask.assign(pixels / 32 + 2, 0);
    displayio_display_core_fill_area(&core, sub, mask.data(), buffer.data());
    uint32_t pw = (uint32_t)core.area.x2, ph = (uint32_t)core.area.y2;
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            uint32_t px = sub->x1 + x, py = sub->y1 + y;
            if (px < pw && py < ph) {
                panel[(size_t)py * pw + px] = buffer_pixel(&core.colorspace, buffer.data(), w, x, y);
            }
        }
    }
}

// Cuts the clipped area into random bands (whole cells where pixels share
// bytes) and composites each.
static void refresh_area(const displayio_area_t *clipped) {
    const _displayio_colorspace_t *cs = &core.colorspace;
    int32_t row_step = 1, col_step = 1;
    if (cs->depth < 8) {
        int32_t ppb = 8 / cs->depth;
        if (cs->pixels_in_byte_share_row) {
            col_step = ppb;
        } else {
            row_step = ppb;
        }
    }
    int32_t y = clipped->y1;
    while (y < clipped->y2) {
        int32_t rows = row_step * (1 + (int32_t)(rng() % 4));
        int32_t y2 = y + rows < clipped->y2 ? y + rows : clipped->y2;
        int32_t x = clipped->x1;
        while (x < clipped->x2) {
            int32_t cols = (rng() % 3 == 0) ? col_step * (1 + (int32_t)(rng() % 8)) : clipped->x2 - x;
            int32_t x2 = x + cols < clipped->x2 ? x + cols : clipped->x2;
            displayio_area_t sub = {(int16_t)x, (int16_t)y, (int16_t)x2, (int16_t)y2, nullptr};
            composite(&sub);
            x = x2;
        }
        y = y2;
    }
}

// N full frames, each area cut as the refresh of a bus display cuts it.
__attribute__((noinline)) void bench_composite_frames(int n) {
    static uint32_t buffer[DISPLAYIO_MAX_ROW_WORDS + 1];
    static uint32_t mask[DISPLAYIO_MAX_ROW_WORDS * 32 / 32 + 1];
    for (int i = 0; i < n; i++) {
        displayio_area_t clipped = core.area;
        displayio_subrect_plan_t plan;
        displayio_plan_subrectangles(&core, false, &clipped, &plan);
        for (int32_t y = clipped.y1; y < clipped.y2; y += (int32_t)plan.rows) {
            for (int32_t x = clipped.x1; x < clipped.x2; x += (int32_t)plan.columns) {
                displayio_area_t sub = {(int16_t)x, (int16_t)y, (int16_t)(x + (int32_t)plan.columns),
                                        (int16_t)(y + (int32_t)plan.rows), nullptr};
                sub.x2 = sub.x2 > clipped.x2 ? clipped.x2 : sub.x2;
                sub.y2 = sub.y2 > clipped.y2 ? clipped.y2 : sub.y2;
                memset(mask, 0, (plan.pixels / 32 + 1) * sizeof(uint32_t));
                memset(buffer, 0, (plan.words + 1) * sizeof(uint32_t));
                displayio_display_core_fill_area(&core, &sub, mask, buffer);
            }
        }
    }
}

static int bench_frames = 0;

// The stand-in panel behind --bus: column and row windows (16-bit
// coordinates) and memory writes, as the bus display sends them.
static long bus_fail_at = -1;
static long bus_begins = 0;
struct fake_panel_t {
    uint8_t command;
    uint8_t params[4];
    unsigned nparams;
    uint32_t x1, x2, y1, y2, x, y;
    bool hi_byte;
    uint32_t pixel;
};
static fake_panel_t fake;

static bool fake_free(vx_obj_t) {
    return true;
}
static bool fake_begin(vx_obj_t) {
    return ++bus_begins != bus_fail_at;
}
static void fake_end(vx_obj_t) {}
static bool fake_reset(vx_obj_t) {
    return false;
}
static void fake_collect(vx_obj_t) {}
static void fake_send(vx_obj_t, display_byte_type_t type, display_chip_select_behavior_t, const uint8_t *data,
                      uint32_t len) {
    uint32_t pw = (uint32_t)core.area.x2;
    for (uint32_t i = 0; i < len; i++) {
        uint8_t b = data[i];
        if (type == DISPLAY_COMMAND) {
            fake.command = b;
            fake.nparams = 0;
            fake.hi_byte = true;
            fake.x = fake.x1;
            fake.y = fake.y1;
            continue;
        }
        if (fake.command == 0x2C) {
            // Pixels as they were composited: the buffer's bytes in memory order.
            if (fake.hi_byte) {
                fake.pixel = b;
            } else {
                fake.pixel |= (uint32_t)b << 8;
                if (fake.x < pw && fake.y < (uint32_t)core.area.y2) {
                    panel[(size_t)fake.y * pw + fake.x] = fake.pixel;
                }
                if (++fake.x > fake.x2) {
                    fake.x = fake.x1;
                    fake.y++;
                }
            }
            fake.hi_byte = !fake.hi_byte;
        } else if (fake.nparams < 4) {
            fake.params[fake.nparams++] = b;
            if (fake.nparams == 4) {
                uint32_t lo = (uint32_t)fake.params[0] << 8 | fake.params[1];
                uint32_t hi = (uint32_t)fake.params[2] << 8 | fake.params[3];
                if (fake.command == 0x2A) {
                    fake.x1 = lo;
                    fake.x2 = hi;
                } else if (fake.command == 0x2B) {
                    fake.y1 = lo;
                    fake.y2 = hi;
                }
            }
        }
    }
}
static displayio_display_bus_t fake_bus;

// The stand-in framebuffer behind --framebuffer.
struct test_fb_t {
    vx_obj_base_t base;
    int width, height, depth, bytes_per_cell, first_pixel_offset, row_stride;
    bool grayscale, share_row, reverse_pixels, reverse_bytes;
    std::vector<uint8_t> *memory;
    std::vector<uint8_t> *dirty;  // rows ever reported
};
static test_fb_t test_fb;
static std::vector<uint8_t> fb_memory, fb_dirty;
static bool use_framebuffer = false;
static framebufferio_framebufferdisplay_obj_t fb_display;

static test_fb_t *fb_of(vx_obj_t o) {
    return VX_OBJ_TO_PTR<test_fb_t>(o);
}
static void fb_get_bufinfo(vx_obj_t o, vx_buffer_info_t *info) {
    info->buf = fb_of(o)->memory->data();
    info->len = fb_of(o)->memory->size();
    info->typecode = 'B';
}
static void fb_swapbuffers(vx_obj_t o, uint8_t *rows) {
    test_fb_t *fb = fb_of(o);
    for (int y = 0; y < fb->height; y++) {
        if (rows[y / 8] & (1u << (y & 7))) {
            (*fb->dirty)[y] = 1;
        }
    }
}
static void fb_deinit(vx_obj_t) {}
static int fb_width(vx_obj_t o) { return fb_of(o)->width; }
static int fb_height(vx_obj_t o) { return fb_of(o)->height; }
static int fb_bytes_per_cell(vx_obj_t o) { return fb_of(o)->bytes_per_cell; }
static int fb_depth(vx_obj_t o) { return fb_of(o)->depth; }
static int fb_first(vx_obj_t o) { return fb_of(o)->first_pixel_offset; }
static bool fb_grayscale(vx_obj_t o) { return fb_of(o)->grayscale; }
static bool fb_share(vx_obj_t o) { return fb_of(o)->share_row; }
static bool fb_reverse_pixels(vx_obj_t o) { return fb_of(o)->reverse_pixels; }
static bool fb_reverse_bytes(vx_obj_t o) { return fb_of(o)->reverse_bytes; }
static int fb_stride(vx_obj_t o) { return fb_of(o)->row_stride; }
static const framebuffer_p_t test_fb_protocol = {
    VX_QSTR_protocol_framebuffer, fb_get_bufinfo, fb_swapbuffers, fb_deinit, fb_width, fb_height,
    fb_bytes_per_cell, fb_depth, fb_first, fb_grayscale, nullptr, fb_share, fb_reverse_pixels, fb_reverse_bytes,
    fb_stride, nullptr, nullptr,
};

// The framebuffer's pixel (x, y) read back by its layout.
static uint32_t fb_pixel(uint32_t x, uint32_t y) {
    const test_fb_t *fb = &test_fb;
    const uint8_t *m = fb->memory->data() + fb->first_pixel_offset;
    uint32_t d = (uint32_t)fb->depth;
    if (d >= 8) {
        const uint8_t *p = m + (size_t)fb->row_stride * y + x * (d / 8);
        uint32_t v = 0;
        for (uint32_t i = 0; i < d / 8; i++) {
            v |= (uint32_t)p[i] << (8 * i);
        }
        return v;
    }
    uint32_t ppb = 8 / d;
    uint32_t byte, within;
    if (fb->share_row) {
        byte = fb->row_stride * y + x / ppb;
        within = x % ppb;
    } else {
        byte = fb->row_stride * (y / ppb) + x;
        within = y % ppb;
    }
    uint32_t shift = d * within;
    if (fb->reverse_pixels) {
        shift = d * (ppb - 1) - shift;
    }
    return (m[byte] >> shift) & ((1u << d) - 1);
}

static void framebuffer_refresh() {
    common_hal_framebufferio_framebufferdisplay_refresh(&fb_display, NO_FPS_LIMIT, NO_FPS_LIMIT);
    uint32_t pw = (uint32_t)test_fb.width, ph = (uint32_t)test_fb.height;
    for (uint32_t y = 0; y < ph; y++) {
        for (uint32_t x = 0; x < pw; x++) {
            panel[(size_t)y * pw + x] = fb_pixel(x, y);
        }
    }
    std::string rows;
    for (uint32_t y = 0; y < ph; y++) {
        if (fb_dirty[y]) {
            rows += " " + std::to_string(y);
        }
    }
    printf("rows%s\n", rows.c_str());
}

static void bus_refresh() {
    if (!displayio_display_core_start_refresh(&core)) {
        return;
    }
    displayio_refresh_areas(&core, &fake_bus, 0x2C, displayio_display_core_get_refresh_areas(&core));
}

static void print_panel() {
    uint32_t pw = (uint32_t)core.area.x2, ph = (uint32_t)core.area.y2;
    printf("frame %u %u\n", pw, ph);
    std::string line;
    for (uint32_t y = 0; y < ph; y++) {
        line.clear();
        for (uint32_t x = 0; x < pw; x++) {
            char buf[16];
            snprintf(buf, sizeof buf, x ? " %x" : "%x", panel[(size_t)y * pw + x]);
            line += buf;
        }
        puts(line.c_str());
    }
}

static void refresh_and_print() {
    if (bench_frames > 0) {
        bench_composite_frames(bench_frames);
        return;
    }
    if (use_framebuffer) {
        framebuffer_refresh();
        printf("areas 0\n");
        print_panel();
        return;
    }
    if (bus_fail_at >= 0) {
        bus_refresh();
        printf("areas 0\n");
        print_panel();
        return;
    }
    displayio_display_core_start_refresh(&core);
    std::string areas;
    int n = 0;
    for (const displayio_area_t *a = displayio_display_core_get_refresh_areas(&core); a != nullptr; a = a->next) {
        char buf[64];
        snprintf(buf, sizeof buf, " %d %d %d %d", a->x1, a->y1, a->x2, a->y2);
        areas += buf;
        n++;
        displayio_area_t clipped;
        if (displayio_display_core_clip_area(&core, a, &clipped)) {
            refresh_area(&clipped);
        }
    }
    displayio_display_core_finish_refresh(&core);
    printf("areas %d%s\n", n, areas.c_str());
    uint32_t pw = (uint32_t)core.area.x2, ph = (uint32_t)core.area.y2;
    printf("frame %u %u\n", pw, ph);
    std::string line;
    for (uint32_t y = 0; y < ph; y++) {
        line.clear();
        for (uint32_t x = 0; x < pw; x++) {
            char buf[16];
            snprintf(buf, sizeof buf, x ? " %x" : "%x", panel[(size_t)y * pw + x]);
            line += buf;
        }
        puts(line.c_str());
    }
}

// --framebuffer: the display is a framebuffer display over test_fb, with
// the panel size that the rotation gives the program's size.
static int run_framebuffer(vx_obj_dict_t *globals, vx_obj_t config, vx_obj_t root) {
    int rotation = (int)config_int(config, "rotation", 0);
    int w = (int)config_int(config, "width", 0), h = (int)config_int(config, "height", 0);
    bool transposed = rotation == 90 || rotation == 270;
    test_fb.base.type = &vx_type_object;
    test_fb.width = transposed ? h : w;
    test_fb.height = transposed ? w : h;
    test_fb.depth = (int)config_int(config, "depth", 16);
    test_fb.bytes_per_cell = (int)config_int(config, "bytes_per_cell", 1);
    test_fb.grayscale = config_int(config, "grayscale", 0) != 0;
    test_fb.share_row = config_int(config, "pixels_in_byte_share_row", 1) != 0;
    test_fb.reverse_pixels = config_int(config, "reverse_pixels_in_byte", 0) != 0;
    test_fb.reverse_bytes = config_int(config, "reverse_bytes_in_word", 0) != 0;
    test_fb.first_pixel_offset = (int)config_int(config, "first_pixel_offset", 0);
    int d = test_fb.depth;
    int row_bytes = d >= 8 ? test_fb.width * d / 8
                    : test_fb.share_row ? (test_fb.width * d + 7) / 8 : test_fb.width;
    test_fb.row_stride = row_bytes + (int)config_int(config, "row_padding", 0);
    int rows = d < 8 && !test_fb.share_row ? (test_fb.height + 8 / d - 1) / (8 / d) : test_fb.height;
    fb_memory.assign((size_t)test_fb.first_pixel_offset + (size_t)test_fb.row_stride * rows + 8, 0);
    fb_dirty.assign((size_t)test_fb.height, 0);
    test_fb.memory = &fb_memory;
    test_fb.dirty = &fb_dirty;
    fb_display.framebuffer_protocol = &test_fb_protocol;
    common_hal_framebufferio_framebufferdisplay_construct(&fb_display, VX_OBJ_FROM_PTR(&test_fb), (uint16_t)rotation,
                                                          false);
    core = fb_display.core;  // for the panel's size only
    panel.assign((size_t)test_fb.width * test_fb.height, 0);
    common_hal_framebufferio_framebufferdisplay_set_root_group(&fb_display, root);
    refresh_and_print();
    vx_obj_t steps = global(globals, "STEPS");
    vx_obj_t step = global(globals, "step");
    vx_int_t n = steps == VX_OBJ_NULL ? 0 : vx_obj_get_int(steps);
    for (vx_int_t i = 0; i < n; i++) {
        vx_call_function_1(step, VX_OBJ_NEW_SMALL_INT(i));
        std::fill(fb_dirty.begin(), fb_dirty.end(), 0);
        refresh_and_print();
    }
    return 0;
}

__attribute__((noinline)) static int run(const std::string &src) {
    qstr source_name = qstr_from_str("scene.py");
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vx_obj_dict_t *globals = VX_OBJ_TO_PTR<vx_obj_dict_t>(vx_obj_new_dict(0));
        vx_obj_dict_store(VX_OBJ_FROM_PTR(globals), VX_OBJ_NEW_QSTR(VX_QSTR___name__),
                          VX_OBJ_NEW_QSTR(VX_QSTR___main__));
        vx_obj_dict_store(VX_OBJ_FROM_PTR(globals), VX_OBJ_NEW_QSTR(qstr_from_str("bitmap_from_buffer")),
                          VX_OBJ_FROM_PTR(&bitmap_from_buffer_obj));
        vx_lexer_t *lex = vx_lexer_new_from_str_len(source_name, src.data(), src.size(), 0);
        vx_parse_compile_execute(lex, VX_PARSE_FILE_INPUT, globals, globals);
        vx_obj_t config = global(globals, "CONFIG");
        vx_obj_t root = global(globals, "root");
        if (config == VX_OBJ_NULL || root == VX_OBJ_NULL) {
            fprintf(stderr, "the program must define CONFIG and root\n");
            nlr_pop();
            return 2;
        }
        int depth = (int)config_int(config, "depth", 16);
        if (use_framebuffer) {
            return run_framebuffer(globals, config, root);
        }
        displayio_display_core_construct(&core, (uint16_t)config_int(config, "width", 0),
                                         (uint16_t)config_int(config, "height", 0),
                                         (uint16_t)config_int(config, "rotation", 0), (uint16_t)depth,
                                         config_int(config, "grayscale", 0) != 0,
                                         config_int(config, "pixels_in_byte_share_row", 1) != 0,
                                         (uint8_t)config_int(config, "bytes_per_cell", 1),
                                         config_int(config, "reverse_pixels_in_byte", 0) != 0,
                                         config_int(config, "reverse_bytes_in_word", 0) != 0);
        _displayio_colorspace_t *cs = &core.colorspace;
        cs->grayscale_bit = (uint8_t)config_int(config, "grayscale_bit", cs->grayscale_bit);
        cs->tricolor = config_int(config, "tricolor", 0) != 0;
        cs->tricolor_hue = (uint8_t)config_int(config, "tricolor_hue", 0);
        cs->fourcolor = config_int(config, "fourcolor", 0) != 0;
        cs->fourcolor_hue = (uint8_t)config_int(config, "fourcolor_hue", 0);
        cs->sixcolor = config_int(config, "sixcolor", 0) != 0;
        cs->sevencolor = config_int(config, "sevencolor", 0) != 0;
        rng_state = (uint64_t)config_int(config, "seed", 1);
        panel.assign((size_t)core.area.x2 * core.area.y2, 0);
        if (!displayio_display_core_set_root_group(&core, native_group(root))) {
            fprintf(stderr, "root is already in a group\n");
            nlr_pop();
            return 2;
        }
        refresh_and_print();
        vx_obj_t steps = global(globals, "STEPS");
        vx_obj_t step = global(globals, "step");
        vx_int_t n = steps == VX_OBJ_NULL ? 0 : vx_obj_get_int(steps);
        for (vx_int_t i = 0; i < n; i++) {
            vx_call_function_1(step, VX_OBJ_NEW_SMALL_INT(i));
            refresh_and_print();
        }
        nlr_pop();
        return 0;
    }
    vx_obj_print_exception(&vx_plat_print, reinterpret_cast<vx_obj_t>(nlr.ret_val));
    return 1;
}

int main(int argc, char **argv) {
    int argi = 1;
    if (argi < argc && strcmp(argv[argi], "--general") == 0) {
        displayio_compose_general_only = true;
        vectorio_general_only = true;
        argi++;
    }
    if (argi < argc && strcmp(argv[argi], "--framebuffer") == 0) {
        use_framebuffer = true;
        argi++;
    }
    if (argi + 1 < argc && strcmp(argv[argi], "--bus") == 0) {
        bus_fail_at = atol(argv[argi + 1]);
        argi += 2;
        fake_bus.bus = VX_OBJ_FROM_PTR(&fake);
        fake_bus.bus_reset = fake_reset;
        fake_bus.bus_free = fake_free;
        fake_bus.begin_transaction = fake_begin;
        fake_bus.send = fake_send;
        fake_bus.end_transaction = fake_end;
        fake_bus.collect_ptrs = fake_collect;
        fake_bus.ram_width = fake_bus.ram_height = 320;
        fake_bus.column_command = 0x2A;
        fake_bus.row_command = 0x2B;
        fake_bus.set_current_column_command = fake_bus.set_current_row_command = NO_COMMAND;
    }
    if (argi + 1 < argc && strcmp(argv[argi], "--bench") == 0) {
        bench_frames = atoi(argv[argi + 1]);
        argi += 2;
    }
    if (argi + 1 != argc) {
        fprintf(stderr, "usage: vx_scene_driver [--general] [--framebuffer | --bus K | --bench N] PROGRAM.py\n");
        return 2;
    }
    FILE *f = fopen(argv[argi], "rb");
    if (f == nullptr) {
        perror(argv[argi]);
        return 2;
    }
    std::string src;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        src.append(buf, n);
    }
    fclose(f);

    const size_t heap_size = 256 * 1024;
    void *heap = port_malloc(heap_size, false);
    static unsigned char pystack[8192] __attribute__((aligned(8)));
    int stack_top;
    vx_stack_set_top(&stack_top);
    vx_stack_set_limit(256 * 1024 - 1024);
    gc_init(heap, static_cast<char *>(heap) + heap_size);
    vx_pystack_init(pystack, pystack + sizeof pystack);
    vx_init();
    int status = run(src);
    fflush(stdout);
    vx_deinit();
    gc_deinit();
    port_free(heap);
    return status;
}

// The bus kinds are not part of the driver: no bus object is accepted.
bool displayio_display_bus_set_kind(displayio_display_bus_t *self, vx_obj_t bus) {
    (void)self;
    (void)bus;
    return false;
}
