// Frames of a display panel as page messages. A message is
//
//   'd' 0 | panel u16 | width u16 | height u16 | count u16 |
//   count x (x u16 | y u16 | w u16 | h u16 | w*h RGBA bytes)
//
// little-endian, ready for the page's putImageData. Changes are found per
// band of rows: each band of BAND rows that differs sends the smallest
// rectangle around its changed pixels, so a small moving sprite costs a
// few hundred bytes, not the whole screen.
#include "sim/web_display.h"

#include <cstring>

namespace {

constexpr unsigned BAND = 16;

struct rect_t {
    unsigned x, y, w, h;
};

void put16(std::string *out, unsigned v) {
    out->push_back((char)(v & 0xff));
    out->push_back((char)((v >> 8) & 0xff));
}

void encode(uint16_t panel, const sim_web_frame_t &f, const std::vector<rect_t> &rects, std::string *msg) {
    size_t bytes = 12;
    for (const rect_t &r : rects) {
        bytes += 8 + (size_t)r.w * r.h * 4;
    }
    msg->clear();
    msg->reserve(bytes);
    msg->push_back('d');
    msg->push_back(0);
    put16(msg, panel);
    put16(msg, f.width);
    put16(msg, f.height);
    put16(msg, (unsigned)rects.size());
    for (const rect_t &r : rects) {
        put16(msg, r.x);
        put16(msg, r.y);
        put16(msg, r.w);
        put16(msg, r.h);
        for (unsigned y = r.y; y < r.y + r.h; y++) {
            const uint32_t *row = f.pixels.data() + (size_t)y * f.width;
            for (unsigned x = r.x; x < r.x + r.w; x++) {
                uint32_t v = row[x];
                msg->push_back((char)(v >> 16));
                msg->push_back((char)(v >> 8));
                msg->push_back((char)v);
                msg->push_back((char)0xff);
            }
        }
    }
}

}  // namespace

void sim_web_display_whole(uint16_t panel, const sim_web_frame_t &frame, std::string *msg) {
    std::vector<rect_t> rects;
    if (frame.width > 0 && frame.height > 0) {
        rects.push_back({0, 0, frame.width, frame.height});
    }
    encode(panel, frame, rects, msg);
}

bool sim_web_display_changes(uint16_t panel, const sim_web_frame_t &before, const sim_web_frame_t &now,
                             std::string *msg) {
    if (before.width != now.width || before.height != now.height || before.pixels.size() != now.pixels.size()) {
        sim_web_display_whole(panel, now, msg);
        return true;
    }
    std::vector<rect_t> rects;
    for (unsigned y0 = 0; y0 < now.height; y0 += BAND) {
        unsigned y1 = y0 + BAND < now.height ? y0 + BAND : now.height;
        unsigned minx = now.width, maxx = 0, miny = y1, maxy = y0;
        for (unsigned y = y0; y < y1; y++) {
            const uint32_t *a = before.pixels.data() + (size_t)y * now.width;
            const uint32_t *b = now.pixels.data() + (size_t)y * now.width;
            if (memcmp(a, b, (size_t)now.width * sizeof *a) == 0) {
                continue;
            }
            for (unsigned x = 0; x < now.width; x++) {
                if (a[x] != b[x]) {
                    minx = x < minx ? x : minx;
                    maxx = x > maxx ? x : maxx;
                    miny = y < miny ? y : miny;
                    maxy = y > maxy ? y : maxy;
                }
            }
        }
        if (minx <= maxx) {
            rects.push_back({minx, miny, maxx - minx + 1, maxy - miny + 1});
        }
    }
    if (rects.empty()) {
        return false;
    }
    encode(panel, now, rects, msg);
    return true;
}
