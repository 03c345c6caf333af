// Fonts from files in the binary font format: the tables are read once,
// glyphs when first asked for, into slots of the atlas bitmap.
//
// The file is outside input: every size, count and offset read from it is
// checked against the file and section sizes before it is used, and a
// damaged font is refused whole at construction ("Invalid file") rather
// than read wrongly later.
#include "shared-bindings/lvfontio/OnDiskFont.h"

#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/lvfontio/font_file.h"
#include "supervisor/port_heap.h"

// The most cmap subtables a font may have.
#define LVFONTIO_MAX_RANGES 1024

// Hands back zeroed memory from the collected heap or the port's heap, or null when there is none,
// so callers must test the result. font_free picks the heap by the same flag, so use_gc_allocator
// must not change while a block from here is held.
static void *font_alloc(lvfontio_ondiskfont_t *self, size_t n) {
    // Plain data (numbers only): the collector need not look inside.
    void *p = self->use_gc_allocator ? m_malloc_maybe_without_collect(n) : port_malloc(n, false);
    // Zeroing null would crash, so a failed allocation skips this and goes back to the caller as
    // it is.
    if (p != nullptr) {
        memset(p, 0, n);
    }
    return p;
}

static void font_free(lvfontio_ondiskfont_t *self, void *p) {
    if (p == nullptr) {
        return;
    }
    if (self->use_gc_allocator) {
        m_free(p);
    } else {
        port_free(p);
    }
}

// Reads exactly n bytes at an offset of the file.
static bool read_at(lvfontio_ondiskfont_t *self, uint32_t offset, void *buf, uint32_t n) {
    // The flag is tested first, so after deinit the file layer is not called and the read simply
    // fails.
    return self->file_is_open && lvfontio_font_file_read_at(self, offset, buf, n);
}

// Font numbers are stored low byte first: the bytes 0x34 0x12 give 0x1234, whatever the byte order
// of the processor.
static uint16_t le16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Each byte is widened before its shift. Without the casts, p[3] << 24 would be done in signed int
// and overflow for a byte of 0x80 or more.
static uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ---- Bit reader ---------------------------------------------------------------
//
// Glyph data is a stream of bits, most significant first, read from the file
// a small block at a time.

struct bit_reader_t {
    lvfontio_ondiskfont_t *font;
    uint32_t offset;  // file offset of the next block
    uint32_t end;     // the end of the glyph table
    uint8_t buf[32];
    uint8_t len;      // bytes in buf
    uint8_t pos;      // next byte of buf
    // Holds the byte being taken apart, from its top bit down. It is fetched from buf only when a
    // bit is needed and `bits` has reached 0.
    uint8_t byte;
    uint8_t bits;     // bits of `byte` not yet read
    // Stays set once a read fails, until start_reader clears it. A caller can therefore do several
    // reads and test it once at the end.
    bool failed;
};

// Gathers n bits into a number, first bit highest, refilling the buffer from the file as needed.
// From a byte 10110000, a read of 3 gives 101, that is 5, and leaves 5 bits for the next call. A
// failure returns 0, which is also a valid value, so only `failed` tells the two apart.
static uint32_t read_bits(bit_reader_t *r, uint8_t n) {
    uint32_t v = 0;
    while (n-- > 0) {
        if (r->bits == 0) {
            if (r->pos == r->len) {
                // The block is cut at the end of the glyph table: with 10 bytes left it asks for
                // 10, not 32. Nothing left gives 0, which counts as a failure below. The offset
                // never passes the end, so the subtraction cannot wrap.
                uint32_t want = r->end - r->offset < sizeof r->buf ? r->end - r->offset : sizeof r->buf;
                if (want == 0 || !read_at(r->font, r->offset, r->buf, want)) {
                    r->failed = true;
                    return 0;
                }
                r->offset += want;
                r->len = (uint8_t)want;
                r->pos = 0;
            }
            r->byte = r->buf[r->pos++];
            r->bits = 8;
        }
        r->bits--;
        v = (v << 1) | ((r->byte >> r->bits) & 1u);
    }
    return v;
}

// Turns a two's complement number of the given width into a signed one by flipping the sign bit
// and subtracting its weight. With 4 bits, 14 becomes 14 ^ 8 = 6, then 6 - 8 = -2, while 5 becomes
// 13 - 8 = 5.
static int32_t sign_extend(uint32_t v, uint8_t bits) {
    // A width of 0 would make the shift below negative. The head may give the x and y fields no
    // bits at all, and their value is then 0.
    if (bits == 0 || bits >= 32) {
        return (int32_t)v;
    }
    uint32_t sign = 1u << (bits - 1);
    return (int32_t)((v ^ sign) - sign);
}

// A glyph's header once unpacked. x shifts the box right from the left edge of its cell, y is the
// height of the box's bottom edge above the baseline (negative when it hangs below), and w and h
// are the pixels that follow in the stream.
struct glyph_header_t {
    uint32_t advance;
    int32_t x, y;
    uint32_t w, h;
};

// The file offset of a glyph's data, false when the glyph id or its offset
// lies outside the tables.
static bool glyph_offset(lvfontio_ondiskfont_t *self, uint32_t glyph_id, uint32_t *offset) {
    // max_cid is the entry count of the loca table, which read_sections has checked against that
    // section's size, so any id below it has an entry to read.
    if (glyph_id >= self->max_cid) {
        return false;
    }
    uint8_t b[4];
    // An entry is 4 bytes in format 1 and 2 in format 0, so glyph 10 of a format 0 font has its
    // offset 20 bytes into the table.
    uint32_t size = self->header.index_to_loc_format == 1 ? 4 : 2;
    if (!read_at(self, self->loca_table_offset + glyph_id * size, b, size)) {
        return false;
    }
    uint32_t rel = size == 4 ? le32(b) : le16(b);
    // The offset counts from the start of the glyf section, its 8-byte header included, and must
    // fall inside it. start_reader's end then lies beyond the first byte to be read.
    if (rel >= self->glyf_table_size) {
        return false;
    }
    *offset = self->glyf_table_offset + rel;
    return true;
}

// Sets the reader to the first bit at a file offset with an empty buffer, so nothing is read until
// the first read_bits. The limit is the end of the whole glyph table, not of this glyph.
static void start_reader(lvfontio_ondiskfont_t *self, bit_reader_t *r, uint32_t offset) {
    r->font = self;
    r->offset = offset;
    r->end = self->glyf_table_offset + self->glyf_table_size;
    r->len = 0;
    r->pos = 0;
    r->bits = 0;
    r->failed = false;
}

// The fields are packed without padding, so they must be read in this order and at the widths the
// head gives. The reader is left on the first pixel bit, where draw_glyph carries on with no
// realignment.
static bool read_glyph_header(lvfontio_ondiskfont_t *self, bit_reader_t *r, glyph_header_t *g) {
    const lvfontio_header_t *h = &self->header;
    g->advance = read_bits(r, h->glyph_advance_bits);
    g->x = sign_extend(read_bits(r, h->glyph_bbox_xy_bits), h->glyph_bbox_xy_bits);
    g->y = sign_extend(read_bits(r, h->glyph_bbox_xy_bits), h->glyph_bbox_xy_bits);
    g->w = read_bits(r, h->glyph_bbox_wh_bits);
    g->h = read_bits(r, h->glyph_bbox_wh_bits);
    return !r->failed;
}

// ---- Construction --------------------------------------------------------------

// The fields of the head section, checked: what the reader cannot use is
// refused.
static bool read_head(lvfontio_ondiskfont_t *self, uint32_t offset, uint32_t size) {
    uint8_t b[35];
    // The 8 bytes of size and tag are skipped, and the section must hold them and the 35 bytes
    // read here: at least 43 in all.
    if (size < 8 + sizeof b || !read_at(self, offset + 8, b, sizeof b)) {
        return false;
    }
    lvfontio_header_t *h = &self->header;
    h->font_size = le16(b + 6);
    h->ascent = le16(b + 8);
    h->default_advance_width = le16(b + 22);
    h->index_to_loc_format = b[26];
    uint8_t advance_format = b[28];
    h->bits_per_pixel = b[29];
    h->glyph_bbox_xy_bits = b[30];
    h->glyph_bbox_wh_bits = b[31];
    h->glyph_advance_bits = b[32];
    uint8_t compression = b[33];
    uint8_t bpp = h->bits_per_pixel;
    // Later code leans on these limits. Fields of at most 16 bits keep the header at 80 bits or
    // fewer, which fits its uint8_t, and a font size from 1 to 255 gives the atlas a usable
    // height.
    if (h->font_size == 0 || h->font_size > 255 || h->index_to_loc_format > 1 || advance_format != 0 ||
        compression != 0 || !(bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) || h->glyph_bbox_xy_bits > 16 ||
        h->glyph_bbox_wh_bits > 16 || h->glyph_advance_bits > 16 || h->glyph_bbox_wh_bits == 0 ||
        h->glyph_advance_bits == 0) {
        return false;
    }
    // With 8 advance bits, 4 for x and y and 5 for w and h, this is 8 + 2 * (4 + 5) = 26 bits,
    // which rounds up to 4 bytes.
    h->glyph_header_bits = (uint8_t)(h->glyph_advance_bits + 2 * (h->glyph_bbox_xy_bits + h->glyph_bbox_wh_bits));
    h->glyph_header_bytes = (uint8_t)((h->glyph_header_bits + 7) / 8);
    return true;
}

// The cmap section's subtables of the formats used (full, tiny, sparse tiny);
// a subtable whose data lies outside the section is refused.
static bool read_cmap(lvfontio_ondiskfont_t *self, uint32_t offset, uint32_t size) {
    uint8_t b[16];
    if (size < 12 || !read_at(self, offset + 8, b, 4)) {
        return false;
    }
    uint32_t count = le32(b);
    // Dividing the room in the section, rather than multiplying the count, keeps a huge count from
    // overflowing and passing the test. A section of 44 bytes has room for (44 - 12) / 16 = 2
    // entries.
    if (count > LVFONTIO_MAX_RANGES || count > (size - 12) / 16) {
        return false;
    }
    // A file may carry more than one cmap section. The last one read wins, and the table of the
    // one before is released here.
    font_free(self, self->cmap_ranges);
    // A count of 0 still allocates one entry, so null can only mean that memory ran out.
    self->cmap_ranges = static_cast<lvfontio_cmap_range_t *>(
        font_alloc(self, (count > 0 ? count : 1) * sizeof(lvfontio_cmap_range_t)));
    if (self->cmap_ranges == nullptr) {
        return false;
    }
    self->cmap_range_count = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!read_at(self, offset + 12 + 16 * i, b, 16)) {
            return false;
        }
        uint32_t data = le32(b);
        uint32_t start = le32(b + 4);
        uint32_t length = le16(b + 8);
        uint16_t glyph_start = le16(b + 10);
        uint16_t entries = le16(b + 12);
        uint8_t format = b[14];
        // Format 0 stores one byte per entry and format 3 two. Format 2 needs no data, because its
        // glyph ids follow from the codepoint alone.
        uint32_t data_bytes = format == 0 ? entries : format == 3 ? 2u * entries : 0;
        // Each sum is tested as a subtraction from a limit already known to be larger, so values
        // near 2^32 cannot wrap round and pass. After this, range_end is at most 0x110000.
        if (start > 0x10FFFF || length > 0x110000 - start || data > size || data_bytes > size - data) {
            return false;
        }
        if (format != 0 && format != 2 && format != 3) {
            continue;  // formats that are not used never match
        }
        // The count moves only for entries that are kept, so the table has no gaps where an unused
        // format was passed over.
        lvfontio_cmap_range_t *r = &self->cmap_ranges[self->cmap_range_count++];
        r->range_start = start;
        // The end is exclusive: a start of 0x20 and a length of 95 give 0x7F, and the last
        // codepoint covered is 0x7E.
        r->range_end = start + length;
        r->glyph_offset = glyph_start;
        r->format_type = format;
        r->entries_count = entries;
        // Data offsets in the file are relative to the section. They are made absolute here, so
        // lookups need not know where the cmap began.
        r->data_offset = offset + data;
    }
    return true;
}

static bool read_loca(lvfontio_ondiskfont_t *self, uint32_t offset, uint32_t size) {
    uint8_t b[4];
    if (size < 12 || !read_at(self, offset + 8, b, 4)) {
        return false;
    }
    // The count is not yet checked against the section size: the size of an entry comes from the
    // head, which may stand later in the file. read_sections does that check at its end.
    self->loca_count = le32(b);
    self->loca_table_offset = offset + 12;
    return true;
}

// Walks the sections. Each starts with its size (header included) and tag;
// a zero size ends the walk.
static bool read_sections(lvfontio_ondiskfont_t *self) {
    bool head = false, cmap = false, loca = false, glyf = false;
    uint32_t loca_size = 0;
    uint32_t offset = 0, file_size = lvfontio_font_file_size(self);
    while (offset < file_size) {
        uint8_t b[8];
        if (!read_at(self, offset, b, 8)) {
            return false;
        }
        uint32_t size = le32(b);
        if (size == 0) {
            break;
        }
        // A size of at least 8 makes the walk move forward on every turn, and the upper limit
        // keeps a section inside the file, so the offset cannot overflow.
        if (size < 8 || size > file_size - offset) {
            return false;
        }
        if (memcmp(b + 4, "head", 4) == 0) {
            head = read_head(self, offset, size);
            if (!head) {
                return false;
            }
        } else if (memcmp(b + 4, "cmap", 4) == 0) {
            cmap = read_cmap(self, offset, size);
            if (!cmap) {
                return false;
            }
        } else if (memcmp(b + 4, "loca", 4) == 0) {
            loca = read_loca(self, offset, size);
            if (!loca) {
                return false;
            }
            loca_size = size;
            self->max_cid = self->loca_count;
        } else if (memcmp(b + 4, "glyf", 4) == 0) {
            glyf = true;
            // The offset points at the section's header rather than past it, because the loca
            // entries count from there.
            self->glyf_table_offset = offset;
            self->glyf_table_size = size;
        }
        offset += size;
    }
    if (!(head && cmap && loca && glyf)) {
        return false;
    }
    // The glyph offsets must fit their section at the head's entry size.
    uint32_t entry = self->header.index_to_loc_format == 1 ? 4 : 2;
    // read_loca has refused sizes below 12, so the subtraction cannot wrap. A section of 212 bytes
    // in format 0 has room for 200 / 2 = 100 offsets, and a larger count refuses the font.
    return (loca_size - 12) / entry >= self->max_cid;
}

// The cell width and the slots the font's glyphs need (narrow ones one each,
// wider ones two), from the advance widths of every glyph.
static bool measure_glyphs(lvfontio_ondiskfont_t *self, uint32_t *slots_needed) {
    // The first two different advances met are counted exactly, enough for a font of narrow and
    // double-width glyphs. Glyphs of any further width go into `others`.
    uint32_t widths[2] = {0, 0};
    uint32_t counts[2] = {0, 0};
    uint32_t others = 0;
    for (uint32_t id = 0; id < self->max_cid; id++) {
        uint32_t offset;
        if (!glyph_offset(self, id, &offset)) {
            return false;
        }
        bit_reader_t r;
        start_reader(self, &r, offset);
        glyph_header_t g;
        if (!read_glyph_header(self, &r, &g)) {
            return false;
        }
        // A glyph that does not advance, such as a combining mark, reserves no slot and does not
        // influence the cell width.
        if (g.advance == 0) {
            continue;
        }
        if (widths[0] == 0 || widths[0] == g.advance) {
            widths[0] = g.advance;
            counts[0]++;
        } else if (widths[1] == 0 || widths[1] == g.advance) {
            widths[1] = g.advance;
            counts[1]++;
        } else {
            others++;
        }
    }
    uint32_t cell = self->header.default_advance_width;
    if (cell == 0) {
        // Without a default width, a single advance is the cell itself, and with two the cell is
        // half the larger. Advances of 8 and 16 give 8.
        cell = widths[1] == 0 ? widths[0] : (widths[0] > widths[1] ? widths[0] : widths[1]) / 2;
    }
    // Zero would later be a divisor when the slots are limited, and the width is kept in a
    // uint8_t.
    if (cell == 0 || cell > 255) {
        return false;
    }
    self->half_width_px = (uint8_t)cell;
    uint32_t need = 0;
    for (int i = 0; i < 2; i++) {
        // With a cell of 8, 95 glyphs of advance 8 and 10 of advance 16 need 95 + 2 * 10 = 115
        // slots. Those in `others` are counted as two each, whatever their width.
        need += widths[i] <= cell ? counts[i] : 2 * counts[i];
    }
    *slots_needed = need + 2 * others;
    return true;
}

// Releases the tables and the atlas and sets every pointer to null, so it may run on a half-built
// font and more than once.
static void release_memory(lvfontio_ondiskfont_t *self) {
    font_free(self, self->codepoints);
    font_free(self, self->reference_counts);
    font_free(self, self->cmap_ranges);
    if (self->bitmap != nullptr) {
        // On the port's heap the pixel buffer and the bitmap are separate blocks. The buffer goes
        // first, as its address is read from the bitmap.
        if (self->use_gc_allocator) {
            common_hal_displayio_bitmap_deinit(self->bitmap);
        } else {
            port_free(self->bitmap->data);
            port_free(self->bitmap);
        }
    }
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->cmap_ranges = nullptr;
    self->bitmap = nullptr;
}

void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, const char *file_path, uint16_t max_glyphs,
                                              bool use_gc_allocator) {
    // The flag and the null pointers must be set before anything can fail, since deinit uses them
    // to decide what to free and how.
    self->use_gc_allocator = use_gc_allocator;
    self->bitmap = nullptr;
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->cmap_ranges = nullptr;
    self->cmap_range_count = 0;
    self->max_glyphs = 0;
    self->file_is_open = false;
    self->max_cid = 0;
    memset(&self->header, 0, sizeof self->header);
    if (!lvfontio_font_file_open(self, file_path)) {
        // With the collected heap a failure raises an exception. Otherwise it returns quietly, and
        // the caller has to ask common_hal_lvfontio_ondiskfont_deinited whether the font can be
        // used.
        if (use_gc_allocator) {
            vx_raise_ValueError(VX_ERROR_TEXT("File not found"));
        }
        return;
    }
    self->file_is_open = true;
    uint32_t slots = 0;
    // The order matters: measuring reads glyphs through the loca and glyf positions and the field
    // widths that read_sections sets.
    bool ok = read_sections(self) && measure_glyphs(self, &slots);
    if (!ok) {
        // The file and any cmap table are released before the exception, which leaves this
        // function at once.
        common_hal_lvfontio_ondiskfont_deinit(self);
        if (use_gc_allocator) {
            vx_raise_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("Invalid %q"), VX_QSTR_file);
        }
        return;
    }
    // The caller's limit may be smaller than the font needs. The atlas then works as a cache, and
    // find_narrow_slot reuses slots that are no longer shown.
    if (slots > max_glyphs) {
        slots = max_glyphs;
    }
    // The atlas's width is a bitmap width.
    uint32_t max_slots = 32767u / self->half_width_px;
    // At least one slot, and no more than fit 32767 pixels, so that x positions stay within
    // int16_t. A cell of 8 allows 4095 slots.
    slots = slots < 1 ? 1 : slots > max_slots ? max_slots : slots;
    self->max_glyphs = (uint16_t)slots;
    self->codepoints = static_cast<uint32_t *>(font_alloc(self, slots * sizeof(uint32_t)));
    self->reference_counts = static_cast<uint16_t *>(font_alloc(self, slots * sizeof(uint16_t)));
    uint32_t width = slots * self->half_width_px;
    uint32_t bpp = self->header.bits_per_pixel;
    if (self->codepoints != nullptr && self->reference_counts != nullptr) {
        for (uint32_t i = 0; i < slots; i++) {
            // A slot is free only when it holds this marker, so the zeros from font_alloc will not
            // do.
            self->codepoints[i] = LVFONTIO_FREE_SLOT;
        }
        if (use_gc_allocator) {
            self->bitmap = static_cast<displayio_bitmap_t *>(m_malloc_maybe(sizeof(displayio_bitmap_t)));
            if (self->bitmap != nullptr) {
                self->bitmap->base.type = &displayio_bitmap_type;
                // Rows are padded to whole 32-bit words. 115 slots of 8 pixels at 2 bits are 1840
                // bits, so 58 words a row, and 928 words for a font 16 pixels high.
                size_t words = (width * bpp + 31) / 32 * self->header.font_size;
                uint32_t *data = static_cast<uint32_t *>(m_malloc_maybe_without_collect(words * 4 + 4));
                if (data == nullptr) {
                    // Forgetting the bitmap sends this case to the common failure check below; the
                    // collector reclaims the object itself.
                    self->bitmap = nullptr;
                } else {
                    memset(data, 0, words * 4 + 4);
                    common_hal_displayio_bitmap_construct_from_buffer(self->bitmap, width, self->header.font_size, bpp,
                                                                      data, false);
                    self->bitmap->data_alloc = true;
                }
            }
        } else {
            self->bitmap = static_cast<displayio_bitmap_t *>(port_malloc(sizeof(displayio_bitmap_t), false));
            size_t words = (width * bpp + 31) / 32 * self->header.font_size;
            uint32_t *data = static_cast<uint32_t *>(port_malloc(words * 4 + 4, false));
            // Either of the two may have failed. The other is given back here, and the null
            // pointer keeps release_memory from freeing it again.
            if (self->bitmap == nullptr || data == nullptr) {
                port_free(data);
                port_free(self->bitmap);
                self->bitmap = nullptr;
            } else {
                memset(data, 0, words * 4 + 4);
                self->bitmap->base.type = &displayio_bitmap_type;
                common_hal_displayio_bitmap_construct_from_buffer(self->bitmap, width, self->header.font_size, bpp,
                                                                  data, false);
            }
        }
    }
    // The bitmap is only attempted once both tables exist, so this one test covers every
    // allocation after the file was read.
    if (self->bitmap == nullptr) {
        common_hal_lvfontio_ondiskfont_deinit(self);
        if (use_gc_allocator) {
            vx_raise_MemoryError();
        }
    }
}

// Can be called again without harm, as the open flag and the pointers are cleared on the first
// call. With max_glyphs at 0, later calls to cache a glyph return -1 and releases are ignored.
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self) {
    if (self->file_is_open) {
        lvfontio_font_file_close(self);
        self->file_is_open = false;
    }
    release_memory(self);
    self->max_glyphs = 0;
}

bool common_hal_lvfontio_ondiskfont_deinited(lvfontio_ondiskfont_t *self) {
    return self->bitmap == nullptr;
}

vx_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t *self) {
    return VX_OBJ_FROM_PTR(self->bitmap);
}

// Gives the size of one cell. A glyph reported as full width covers two cells side by side.
void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t *self, uint16_t *width,
                                                   uint16_t *height) {
    *width = self->half_width_px;
    *height = self->header.font_size;
}

// ---- Glyph cache -----------------------------------------------------------------

// The glyph id of a codepoint, -1 when no range holds it.
static int32_t glyph_id_of(lvfontio_ondiskfont_t *self, uint32_t codepoint) {
    // The first range that contains the codepoint decides the answer, even if it turns out to have
    // no glyph for it; later ranges are not tried.
    for (uint16_t i = 0; i < self->cmap_range_count; i++) {
        const lvfontio_cmap_range_t *r = &self->cmap_ranges[i];
        if (codepoint < r->range_start || codepoint >= r->range_end) {
            continue;
        }
        uint32_t delta = codepoint - r->range_start;
        switch (r->format_type) {
            case 2:
                // Ids run in step with codepoints: in a range from 0x20 with glyph_offset 1,
                // codepoint 0x41 has delta 33 and id 34.
                return r->glyph_offset + (int32_t)delta;
            case 0: {
                uint8_t b;
                if (delta >= r->entries_count || !read_at(self, r->data_offset + delta, &b, 1)) {
                    return -1;
                }
                // The table holds one byte per codepoint, added to the range's first id, so a
                // range can skip or share glyphs.
                return r->glyph_offset + b;
            }
            case 3: {
                uint8_t b[64];
                // The list holds the deltas that have a glyph, and the position of the match gives
                // the id. With the list 0, 5, 9 and glyph_offset 100, delta 5 is found at position
                // 1, id 101. It is read 32 entries at a time to keep the stack buffer small.
                for (uint32_t k = 0; k < r->entries_count; k += 32) {
                    uint32_t n = r->entries_count - k < 32 ? r->entries_count - k : 32;
                    if (!read_at(self, r->data_offset + 2 * k, b, 2 * n)) {
                        return -1;
                    }
                    for (uint32_t j = 0; j < n; j++) {
                        if (le16(b + 2 * j) == delta) {
                            return r->glyph_offset + (int32_t)(k + j);
                        }
                    }
                }
                return -1;
            }
            default:
                // Not reached for ranges from read_cmap, which keeps only formats 0, 2 and 3.
                return -1;
        }
    }
    return -1;
}

// True when slot s and a neighbour hold one double-width glyph.
static bool paired(const lvfontio_ondiskfont_t *self, uint32_t a, uint32_t b) {
    // The bounds come first, so callers may pass a neighbour past the end. Equal codepoints in
    // adjacent slots mean one wide glyph, because a codepoint already cached is never drawn a
    // second time.
    return a < self->max_glyphs && b < self->max_glyphs && self->codepoints[a] != LVFONTIO_FREE_SLOT &&
           self->codepoints[a] == self->codepoints[b];
}

// A slot for a glyph one cell wide: a free one probing from the codepoint's
// home slot, else one no cell shows (with the other half of a double-width
// glyph it belonged to, which must not be shown either); -1 when none.
static int32_t find_narrow_slot(lvfontio_ondiskfont_t *self, uint32_t codepoint) {
    uint32_t n = self->max_glyphs;
    // Free slots are used up first, so glyphs that are cached but not shown stay available as long
    // as possible. With 100 slots, codepoint 265 starts at 65, runs to 99 and goes on from 0.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (codepoint % n + i) % n;
        if (self->codepoints[s] == LVFONTIO_FREE_SLOT && self->reference_counts[s] == 0) {
            return (int32_t)s;
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (codepoint % n + i) % n;
        if (self->reference_counts[s] != 0) {
            continue;
        }
        // The test for s > 0 keeps s - 1 from wrapping at the first slot.
        if (s > 0 && paired(self, s, s - 1)) {
            if (self->reference_counts[s - 1] != 0) {
                continue;
            }
            // The other half is marked free along with the slot taken, since a lone half left
            // behind would be found as a whole narrow glyph.
            self->codepoints[s - 1] = LVFONTIO_FREE_SLOT;
        } else if (paired(self, s, s + 1)) {
            if (self->reference_counts[s + 1] != 0) {
                continue;
            }
            self->codepoints[s + 1] = LVFONTIO_FREE_SLOT;
        }
        return (int32_t)s;
    }
    return -1;
}

// Returns the left one of two adjacent slots that are both free, searching from the start rather
// than from a home slot. Glyphs already cached are not pushed out for a wide one, and an atlas of
// a single slot never has room.
static int32_t find_wide_slot(lvfontio_ondiskfont_t *self) {
    for (uint32_t s = 0; s + 1 < self->max_glyphs; s++) {
        if (self->codepoints[s] == LVFONTIO_FREE_SLOT && self->reference_counts[s] == 0 &&
            self->codepoints[s + 1] == LVFONTIO_FREE_SLOT && self->reference_counts[s + 1] == 0) {
            return (int32_t)s;
        }
    }
    return -1;
}

// Draws a glyph into its cells (one or two), which are cleared first; pixels
// outside them are left out.
static bool draw_glyph(lvfontio_ondiskfont_t *self, bit_reader_t *r, const glyph_header_t *g, uint32_t slot,
                       uint32_t cells) {
    displayio_bitmap_t *b = self->bitmap;
    int32_t left = (int32_t)(slot * self->half_width_px);
    int32_t right = left + (int32_t)(cells * self->half_width_px);
    int32_t rows = self->header.font_size;
    // The slot may still show the glyph it held before, and the new box need not cover the whole
    // cell.
    for (int32_t y = 0; y < rows; y++) {
        for (int32_t x = left; x < right; x++) {
            displayio_bitmap_write_pixel(b, (int16_t)x, (int16_t)y, 0);
        }
    }
    // Rows count down from the top and the baseline lies at the ascent. With ascent 12, h 9 and y
    // -2 the top is 12 - 9 + 2 = 5, so the box fills rows 5 to 13.
    int32_t top = (int32_t)self->header.ascent - (int32_t)g->h - g->y;
    uint8_t bpp = self->header.bits_per_pixel;
    for (uint32_t y = 0; y < g->h; y++) {
        for (uint32_t x = 0; x < g->w; x++) {
            // The bits are read even for a pixel that will be left out, or every later pixel would
            // be taken from the wrong place in the stream.
            uint32_t v = read_bits(r, bpp);
            if (r->failed) {
                return false;
            }
            int32_t px = left + g->x + (int32_t)x, py = top + (int32_t)y;
            if (px >= left && px < right && py >= 0 && py < rows) {
                displayio_bitmap_write_pixel(b, (int16_t)px, (int16_t)py, v);
            }
        }
        if (top + (int32_t)y >= rows) {
            break;  // the rest lies below the atlas
        }
    }
    return true;
}

int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t codepoint,
                                                   bool *is_full_width) {
    *is_full_width = false;
    uint32_t n = self->max_glyphs;
    if (n == 0 || codepoint == LVFONTIO_FREE_SLOT) {
        return -1;
    }
    // The search goes round all slots and does not stop at a free one: wide glyphs are not placed
    // by home slot, and reuse can open gaps before a glyph.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (codepoint % n + i) % n;
        if (self->codepoints[s] != codepoint) {
            continue;
        }
        // The probe can meet the right half first. For a glyph in slots 4 and 5 with home slot 5,
        // this steps back to 4, the slot callers expect.
        if (s > 0 && self->codepoints[s - 1] == codepoint) {
            s--;
        }
        self->reference_counts[s]++;
        if (s + 1 < n && self->codepoints[s + 1] == codepoint) {
            // Both halves count the same use, so a wide glyph must be released once for each of
            // its two slots.
            self->reference_counts[s + 1]++;
            *is_full_width = true;
        }
        return (int16_t)s;
    }
    if (!self->file_is_open) {
        return -1;
    }
    int32_t id = glyph_id_of(self, codepoint);
    uint32_t offset;
    if (id < 0 || !glyph_offset(self, (uint32_t)id, &offset)) {
        return -1;
    }
    bit_reader_t r;
    start_reader(self, &r, offset);
    glyph_header_t g;
    if (!read_glyph_header(self, &r, &g)) {
        return -1;
    }
    // Anything wider than one cell gets two. A glyph wider than both is cut off at the right edge
    // by draw_glyph.
    bool wide = g.advance > self->half_width_px;
    int32_t slot = wide ? find_wide_slot(self) : find_narrow_slot(self, codepoint);
    if (slot < 0) {
        return -1;
    }
    uint32_t cells = wide ? 2 : 1;
    if (!draw_glyph(self, &r, &g, (uint32_t)slot, cells)) {
        return -1;
    }
    // The slots are entered only after the drawing has succeeded. Writing the codepoint into both
    // cells is what marks them as a pair, and the count of 1 is this caller's use.
    for (uint32_t c = 0; c < cells; c++) {
        self->codepoints[slot + c] = codepoint;
        self->reference_counts[slot + c] = 1;
    }
    // The right and bottom edges are exclusive. Only the cells just drawn are marked as changed,
    // so the rest of the atlas need not be refreshed.
    displayio_area_t area = {(int16_t)(slot * self->half_width_px), 0,
                             (int16_t)((slot + cells) * self->half_width_px), (int16_t)self->header.font_size,
                             nullptr};
    displayio_bitmap_set_dirty_area(self->bitmap, &area);
    *is_full_width = wide;
    return (int16_t)slot;
}

// Gives back one use of one slot. The glyph stays in the atlas at a count of 0 and can be handed
// out again without reading the file, until its slot is reused.
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot) {
    // A failed result of -1 passed in here becomes a huge unsigned number and is ignored, and a
    // count already at 0 does not wrap.
    if (slot < self->max_glyphs && self->reference_counts[slot] > 0) {
        self->reference_counts[slot]--;
    }
}
