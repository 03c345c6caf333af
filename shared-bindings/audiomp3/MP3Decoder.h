// audiomp3.MP3Decoder: the type record.
#pragma once

#include "py/obj.h"

extern const vx_obj_type_t audiomp3_mp3file_type;
