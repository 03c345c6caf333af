// Display panels on the bench: what every panel model keeps in its part's
// persistent memory (it survives board resets, as a panel's RAM does while
// the board resets), and what the bench reads back to show the picture and
// to count what came over the wire.
//
// The memory is this header, the model's registers, then its pixel memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define SIM_PANEL_MAGIC 0x4c4e4150u  // "PANL"

enum sim_panel_kind_t : uint32_t {
    SIM_PANEL_TFT = 1,     // RAM-window colour controller, 16 bits per pixel
    SIM_PANEL_OLED = 2,    // page-addressed monochrome controller
    SIM_PANEL_EPAPER = 3,  // e-paper controller with black and colour planes
    SIM_PANEL_MEMLCD = 4,  // memory LCD, line-addressed (Sharp monochrome, JDI colour)
};

struct sim_panel_header_t {
    uint32_t magic;
    uint32_t kind;
    uint32_t size;    // bytes of the whole memory block
    uint16_t width;   // the visible picture
    uint16_t height;
    // Counted over the wire since the last `panel clear`.
    uint32_t bytes;     // bytes received (commands, parameters and pixels)
    uint32_t commands;  // command bytes
    uint32_t pixels;    // pixels written into the controller's memory
    uint32_t frames;    // refreshes (e-paper) or memory-write commands (others)
};

// The visible picture of a panel's memory as 0xRRGGBB values, row by row;
// false when the memory is not a panel's.
bool sim_panel_render(const uint8_t *memory, size_t size, std::vector<uint32_t> *pixels, unsigned *width,
                      unsigned *height);
// Writes pixels as an RGB PNG file; false with errno set when it cannot.
bool sim_panel_write_png(const std::string &path, const std::vector<uint32_t> &pixels, unsigned width,
                         unsigned height);

// The models' own picture rules, one per kind.
void sim_panel_render_tft(const sim_panel_header_t *h, std::vector<uint32_t> *pixels);
void sim_panel_render_oled(const sim_panel_header_t *h, std::vector<uint32_t> *pixels);
void sim_panel_render_epaper(const sim_panel_header_t *h, std::vector<uint32_t> *pixels);
void sim_panel_render_memlcd(const sim_panel_header_t *h, std::vector<uint32_t> *pixels);

// Bench commands (`screenshot`, `panel`); registered with the bench's.
void sim_panel_bench_commands();
// The end of the bench: the picture to the file named (nothing when empty).
void sim_panel_finish(const std::string &screenshot);
// A pin named by a part's "key=NAME" parameter (dflt, a pin name or null,
// when absent); -1 for none ("key=none") or an unknown name.
struct sim_hw_part_t;
int sim_panel_param_pin(const sim_hw_part_t *part, const char *key, const char *dflt);
