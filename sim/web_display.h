// A display panel's picture for the page: frames as the bench renders them
// from the panel's memory, and the messages that carry them, whole or only
// the regions that changed since the last frame sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sim_web_frame_t {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
};

// The message for the page ('d', panel, size, rectangles with RGBA pixels):
// the whole frame, or the regions where now differs from before (false,
// and no message, when nothing differs). Frames of another size than
// before go whole.
void sim_web_display_whole(uint16_t panel, const sim_web_frame_t &frame, std::string *msg);
bool sim_web_display_changes(uint16_t panel, const sim_web_frame_t &before, const sim_web_frame_t &now,
                             std::string *msg);
