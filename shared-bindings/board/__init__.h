// The board module: named pins and the board's bus singletons, from the
// generated table of the board variant the device tree describes.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

extern const vx_obj_module_t board_module;
// The bus functions the generated table names.
extern const vx_obj_fun_builtin_fixed_t board_i2c_obj;
extern const vx_obj_fun_builtin_fixed_t board_uart_obj;
extern const vx_obj_fun_builtin_fixed_t board_spi_obj;
extern const vx_obj_fun_builtin_fixed_t board_i2sout_obj;
extern vx_obj_dict_t *const board_variant_globals[];

// Points the board module at the table of the variant the device tree
// describes; called once by the port at start-up.
void board_module_select_variant();

// The board's I2S output object (audiobusio); until that module exists the
// call raises NotImplementedError.
vx_obj_t common_hal_board_create_i2sout();
