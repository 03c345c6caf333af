// Font files on the FAT volumes.
#include "shared-module/lvfontio/font_file.h"

#include "supervisor/shared/filesystem.h"

bool lvfontio_font_file_open(lvfontio_ondiskfont_t *self, const char *path) {
    const char *rest;
    fs_user_mount_t *vfs = filesystem_for_path(path, &rest);
    return vfs != nullptr && f_open(&vfs->fatfs, &self->file, rest, FAT_READ) == FR_OK;
}

bool lvfontio_font_file_read_at(lvfontio_ondiskfont_t *self, uint32_t offset, void *buf, uint32_t n) {
    uint32_t size = f_size(&self->file);
    if (offset > size || n > size - offset || f_lseek(&self->file, offset) != FR_OK) {
        return false;
    }
    uint32_t got;
    return f_read(&self->file, buf, n, &got) == FR_OK && got == n;
}

uint32_t lvfontio_font_file_size(lvfontio_ondiskfont_t *self) {
    return f_size(&self->file);
}

void lvfontio_font_file_close(lvfontio_ondiskfont_t *self) {
    f_close(&self->file);
}
