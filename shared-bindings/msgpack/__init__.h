// The msgpack module: Python values to and from MessagePack over streams.
#pragma once

#include "py/obj.h"

extern const vx_obj_module_t msgpack_module;

// Packs obj into stream (which must support writing). default, when not
// null, is called for an object that has no encoding of its own, and its
// result is packed instead.
void common_hal_msgpack_pack(vx_obj_t obj, vx_obj_t stream, vx_obj_t default_handler);
// Reads one value from stream (which must support reading). ext_hook, when
// not null, turns extension values into objects; use_list false gives tuples
// for arrays.
vx_obj_t common_hal_msgpack_unpack(vx_obj_t stream, vx_obj_t ext_hook, bool use_list);
