// The audiocore module, and the properties every sample source shares.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"

extern const vx_obj_module_t audiocore_module;

// sample_rate (read/write, at least 1), bits_per_sample and channel_count
// (read-only), for the method tables of every source type.
extern const vx_obj_property_t audiosample_sample_rate_obj;
extern const vx_obj_property_t audiosample_bits_per_sample_obj;
extern const vx_obj_property_t audiosample_channel_count_obj;

// __enter__ of every audio object: the object itself.
extern const vx_obj_fun_builtin_fixed_t audiosample_enter_obj;

#define AUDIOSAMPLE_FIELDS_LOCALS                                                        \
    {VX_ROM_QSTR(VX_QSTR_sample_rate), VX_ROM_PTR(&audiosample_sample_rate_obj)},         \
    {VX_ROM_QSTR(VX_QSTR_bits_per_sample), VX_ROM_PTR(&audiosample_bits_per_sample_obj)}, \
    {VX_ROM_QSTR(VX_QSTR_channel_count), VX_ROM_PTR(&audiosample_channel_count_obj)}
