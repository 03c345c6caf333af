// The GIF decoder over giflib's record interface: the only place that calls
// it. Records are read one at a time from the file, so a frame's pixels are
// never held whole: each line is decoded into one line buffer and handed on.
#include "shared-module/gifio/gif_decoder.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

// Wraps a giflib file handle so that a GIF can be walked record by record through a read callback.
// Scanning and playing run the same loop: extension records leave a delay and a transparent index
// in the decoder, and the next image record uses them up and resets them. Both move the one file
// position forward and nothing here rewinds, so playing after a scan needs a newly opened decoder.
// A single line buffer, grown on demand, is shared by the frames and freed on close.
struct gifio_decoder_t {
    GifFileType *gif;
    gifio_read_fun read;
    void *ctx;
    uint8_t *line;
    int32_t line_size;
    int32_t delay_cs;     // of the next frame, from its control extension
    int32_t transparent;  // likewise, -1 for none
};

static int input(GifFileType *gif, GifByteType *buf, int n) {
    gifio_decoder_t *d = static_cast<gifio_decoder_t *>(gif->UserData);
    int32_t got = d->read(d->ctx, buf, (uint32_t)(n < 0 ? 0 : n));
    // giflib expects a byte count, so a read error is passed on as 0 bytes, which it sees as a
    // short read.
    return got < 0 ? 0 : got;
}

static gifio_result_t result_of(int error) {
    switch (error) {
        case D_GIF_ERR_NOT_GIF_FILE:
        case D_GIF_ERR_NO_SCRN_DSCR:
            return GIF_BAD_FILE;
        // A failed read and a file that ends too soon give the same result; the caller has to tell
        // them apart through its own callback.
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_EOF_TOO_SOON:
            return GIF_EARLY_EOF;
        case D_GIF_ERR_NOT_ENOUGH_MEM:
            return GIF_ERROR_MEMORY;
        default:
            return GIF_DECODE_ERROR;
    }
}

gifio_decoder_t *gifio_decoder_open(gifio_read_fun read, void *ctx, int32_t *width, int32_t *height,
                                    gifio_result_t *result) {
    gifio_decoder_t *d = static_cast<gifio_decoder_t *>(calloc(1, sizeof(gifio_decoder_t)));
    if (d == nullptr) {
        *result = GIF_ERROR_MEMORY;
        return nullptr;
    }
    d->read = read;
    d->ctx = ctx;
    // The zeroed memory would mean colour index 0 is transparent, so "none" has to be set
    // explicitly.
    d->transparent = -1;
    int error = 0;
    // DGifOpen already calls input to read the header and screen descriptor, so read and ctx must
    // be set before it.
    d->gif = DGifOpen(d, input, &error);
    if (d->gif == nullptr) {
        free(d);
        *result = result_of(error);
        return nullptr;
    }
    *width = d->gif->SWidth;
    *height = d->gif->SHeight;
    if (*width <= 0 || *height <= 0) {
        gifio_decoder_close(d);
        *result = GIF_BAD_FILE;
        return nullptr;
    }
    if (*width > GIFIO_MAX_WIDTH) {
        gifio_decoder_close(d);
        *result = GIF_TOO_WIDE;
        return nullptr;
    }
    *result = GIF_SUCCESS;
    return d;
}

// An extension record: a graphic control extension sets the next frame's
// delay and transparency; the rest are skipped.
static bool extension(gifio_decoder_t *d) {
    int code;
    GifByteType *ext;
    if (DGifGetExtension(d->gif, &code, &ext) == GIF_ERROR) {
        return false;
    }
    // The first byte of an extension block is its length and the data follows it, hence ext + 1
    // below.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
            d->delay_cs = gcb.DelayTime;
            d->transparent = gcb.TransparentColor;
        }
    }
    // The remaining sub-blocks must be read up to the terminator, given as a null ext, or the next
    // record type would be taken from the middle of this extension.
    while (ext != nullptr) {
        if (DGifGetExtensionNext(d->gif, &ext) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// Reads past an image's compressed data.
static bool skip_image(gifio_decoder_t *d) {
    int size;
    GifByteType *block;
    // DGifGetCode gives the first compressed block and DGifGetCodeNext the following ones, until a
    // null block marks the end; no pixels are unpacked.
    if (DGifGetCode(d->gif, &size, &block) == GIF_ERROR) {
        return false;
    }
    while (block != nullptr) {
        if (DGifGetCodeNext(d->gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

gifio_result_t gifio_decoder_scan(gifio_decoder_t *d, int32_t *frames, int32_t *duration, int32_t *min_delay,
                                  int32_t *max_delay) {
    *frames = 0;
    *duration = 0;
    *min_delay = 0;
    *max_delay = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(d->gif, &type) == GIF_ERROR) {
            return result_of(d->gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return GIF_SUCCESS;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!extension(d)) {
                return result_of(d->gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            return GIF_DECODE_ERROR;
        }
        if (DGifGetImageDesc(d->gif) == GIF_ERROR || !skip_image(d)) {
            return result_of(d->gif->Error);
        }
        // Delays are stored in hundredths of a second. Three frames with 5, no delay and 20 give
        // 50, 0 and 200 ms: a total of 250, a minimum of 0 and a maximum of 200. The first frame
        // sets the minimum outright, as the initial 0 would otherwise win.
        int32_t ms = d->delay_cs * 10;
        *min_delay = *frames == 0 || ms < *min_delay ? ms : *min_delay;
        *max_delay = ms > *max_delay ? ms : *max_delay;
        *duration += ms;
        (*frames)++;
        // A control extension applies to one image, so a following frame without its own must not
        // inherit these values.
        d->delay_cs = 0;
        d->transparent = -1;
    }
}

gifio_result_t gifio_decoder_next_frame(gifio_decoder_t *d, gifio_line_fun line, void *ctx, int32_t *delay_ms) {
    *delay_ms = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(d->gif, &type) == GIF_ERROR) {
            return result_of(d->gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return GIF_EMPTY_FRAME;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!extension(d)) {
                return result_of(d->gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            return GIF_DECODE_ERROR;
        }
        if (DGifGetImageDesc(d->gif) == GIF_ERROR) {
            return result_of(d->gif->Error);
        }
        break;
    }
    const GifImageDesc *im = &d->gif->Image;
    *delay_ms = d->delay_cs * 10;
    // Copied before the reset below, because the lines still need it while the decoder's fields
    // already await the next frame.
    int32_t transparent = d->transparent;
    d->delay_cs = 0;
    d->transparent = -1;
    // A frame's own colour table takes precedence over the file's global one; with neither, its
    // pixels have no colours and the frame is an error.
    const ColorMapObject *map = im->ColorMap != nullptr ? im->ColorMap : d->gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr) {
        return GIF_DECODE_ERROR;
    }
    int32_t w = im->Width, h = im->Height;
    if (w <= 0 || h <= 0) {
        // An image without area yields no lines but keeps its delay; its data is still skipped so
        // that the next call starts at a record.
        return skip_image(d) ? GIF_SUCCESS : result_of(d->gif->Error);
    }
    // The buffer grows to the widest frame met so far and does not shrink; if realloc fails, the
    // old one stays in place for close to free.
    if (w > d->line_size) {
        uint8_t *buf = static_cast<uint8_t *>(realloc(d->line, (size_t)w));
        if (buf == nullptr) {
            return GIF_ERROR_MEMORY;
        }
        d->line = buf;
        d->line_size = w;
    }
    gifio_line_t info;
    info.left = im->Left;
    info.top = im->Top;
    info.width = w;
    // Taken after the possible realloc, which may have moved the buffer.
    info.pixels = d->line;
    info.palette = reinterpret_cast<const uint8_t *>(map->Colors);
    info.palette_size = map->ColorCount;
    info.transparent = transparent;
    // Interlaced images store every eighth row from 0, then from 4, every
    // fourth from 2 and every second from 1.
    static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    int passes = im->Interlace ? 4 : 1;
    for (int p = 0; p < passes; p++) {
        // With h = 10, an interlaced image arrives as rows 0, 8, then 4, then 2, 6, then 1, 3, 5,
        // 7, 9. The callback must therefore place a row by info.line and not by counting calls.
        for (int32_t y = im->Interlace ? start[p] : 0; y < h; y += im->Interlace ? step[p] : 1) {
            // The buffer is overwritten for the next row, so the callback must use the pixels
            // before it returns. Lines already handed on stay drawn if a later one fails.
            if (DGifGetLine(d->gif, d->line, w) == GIF_ERROR) {
                return result_of(d->gif->Error);
            }
            info.line = y;
            line(ctx, &info);
        }
    }
    return GIF_SUCCESS;
}

void gifio_decoder_close(gifio_decoder_t *d) {
    if (d == nullptr) {
        return;
    }
    int error;
    // giflib was given a callback and not a file of its own, so the stream stays open for the
    // caller.
    DGifCloseFile(d->gif, &error);
    free(d->line);
    free(d);
}
