// audiocore.WaveFile(file, buffer=None): argument checking and the type
// record.
#include "shared-bindings/audiocore/WaveFile.h"

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/audiocore/WaveFile.h"

// Lets Python build, use and release a wave file source. The constructor turns a path or an
// already open file into a checked byte-mode file, checks the caller's optional buffer, and only
// then allocates the object and passes both to the construct call. Release has a single route,
// taken by deinit and by the end of a with block. The type record joins these methods to the
// sample protocol and the properties shared with other sources.
static vx_obj_t audioio_wavefile_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw,
                                          const vx_obj_t *args) {
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(1, 2, false));
    vx_obj_t file = args[0];
    // A path is opened in mode rb because the check that follows accepts only the FAT byte-mode
    // file type. That check also covers the freshly opened file, so both ways in meet the same
    // rule.
    if (vx_obj_is_str(file)) {
        file = vx_call_function_2(VX_OBJ_FROM_PTR(&vx_builtin_open_obj), file, VX_OBJ_NEW_QSTR(VX_QSTR_rb));
    }
    if (!vx_obj_is_type(file, &vx_type_vfs_fat_fileio)) {
        vx_raise_TypeError(VX_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    uint8_t *buffer = nullptr;
    size_t buffer_size = 0;
    // A missing buffer and None mean the same: a null pointer and size 0 go on to the construct
    // call.
    if (n_args >= 2 && args[1] != vx_const_none) {
        vx_buffer_info_t bufinfo;
        vx_get_buffer_raise(args[1], &bufinfo, VX_BUFFER_WRITE);
        vx_arg_validate_length_range(bufinfo.len, 8, 1024, VX_QSTR_buffer);
        // 512 passes; 12 lies within 8 to 1024 but leaves a remainder of 4, so it raises
        // ValueError.
        if (bufinfo.len % 8 != 0) {
            vx_raise_ValueError_varg(VX_ERROR_TEXT("Buffer must be a multiple of %d bytes"), 8);
        }
        buffer = static_cast<uint8_t *>(bufinfo.buf);
        buffer_size = bufinfo.len;
    }
    audioio_wavefile_obj_t *self = vx_obj_malloc(audioio_wavefile_obj_t, &audioio_wavefile_type);
    common_hal_audioio_wavefile_construct(self, file, buffer, buffer_size);
    return VX_OBJ_FROM_PTR(self);
}

static vx_obj_t audioio_wavefile_deinit(vx_obj_t self_in) {
    common_hal_audioio_wavefile_deinit(VX_OBJ_TO_PTR<audioio_wavefile_obj_t>(self_in));
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_1(audioio_wavefile_deinit_obj, audioio_wavefile_deinit);

// The four arguments are the object and the three exception values of a with block. The None
// returned lets an exception from the block carry on.
static vx_obj_t audioio_wavefile___exit__(size_t n_args, const vx_obj_t *args) {
    return audioio_wavefile_deinit(args[0]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(audioio_wavefile___exit___obj, 4, 4, audioio_wavefile___exit__);

static const vx_rom_map_elem_t audioio_wavefile_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_deinit), VX_ROM_PTR(&audioio_wavefile_deinit_obj)},
    {VX_ROM_QSTR(VX_QSTR___enter__), VX_ROM_PTR(&audiosample_enter_obj)},
    {VX_ROM_QSTR(VX_QSTR___exit__), VX_ROM_PTR(&audioio_wavefile___exit___obj)},
    AUDIOSAMPLE_FIELDS_LOCALS,
};
static VX_DEFINE_CONST_DICT(audioio_wavefile_locals_dict, audioio_wavefile_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(audioio_wavefile_type, VX_QSTR_WaveFile, TYPE_FLAG_ACCESSOR_HOOKS,
    vx_slot_make_new(audioio_wavefile_make_new),
    vx_slot_protocol(&audioio_wavefile_proto),
    vx_slot_locals_dict(&audioio_wavefile_locals_dict));
