// The board module: the generated table of named pins, and the functions
// that hand out the board's bus singletons (built on first use into static
// records outside the Python heap, so they survive passes).
#include "shared-bindings/board/__init__.h"

#include <zephyr/devicetree.h>

#include "genhdr/pins.generated.h"
#include "py/builtin.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"
#include "supervisor/shared/seams.h"

namespace {

// The selected variant's table (a copy of its map header; the entries stay
// in read-only memory).
vx_obj_dict_t board_globals = {{&vx_type_dict}, {}};

busio_i2c_obj_t i2c_record;
bool i2c_built;
busio_uart_obj_t uart_record;
bool uart_built;
uint8_t uart_rx_buffer[128];
busio_spi_obj_t spi_record;
bool spi_built;

}  // namespace

const vx_obj_module_t board_module = {{&vx_type_module}, &board_globals};
VX_REGISTER_MODULE(VX_QSTR_board, board_module);

void board_module_select_variant() {
    unsigned v = z_dt_board_variant();
    board_globals.map = board_variant_globals[v < BOARD_VARIANT_COUNT ? v : 0]->map;
}

static vx_obj_t board_i2c() {
    if (!i2c_built) {
        common_hal_busio_i2c_construct_from_device(&i2c_record, DEVICE_DT_GET(DT_NODELABEL(lpi2c5)));
        i2c_built = true;
    }
    return VX_OBJ_FROM_PTR(&i2c_record);
}
VX_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);

static vx_obj_t board_uart() {
    if (!uart_built) {
        common_hal_busio_uart_construct_from_device(&uart_record, DEVICE_DT_GET(DT_NODELABEL(lpuart1)),
                                                    sizeof uart_rx_buffer, uart_rx_buffer);
        // The board's UART carries data, not the console: a 0x03 byte is
        // data, not Ctrl-C.
        uart_record.interrupt_char = false;
        uart_built = true;
    }
    return VX_OBJ_FROM_PTR(&uart_record);
}
VX_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);

static vx_obj_t board_spi() {
    if (!spi_built) {
        common_hal_busio_spi_construct_from_device(&spi_record, DEVICE_DT_GET(DT_NODELABEL(lpspi1)));
        spi_built = true;
    }
    return VX_OBJ_FROM_PTR(&spi_record);
}
VX_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);

__attribute__((weak)) vx_obj_t common_hal_board_create_i2sout() {
    vx_raise_NotImplementedError_varg(VX_ERROR_TEXT("%q"), VX_QSTR_I2SOut);
}

static vx_obj_t board_i2sout() {
    return common_hal_board_create_i2sout();
}
VX_DEFINE_CONST_FUN_OBJ_0(board_i2sout_obj, board_i2sout);

// The end of a pass: a program that ended (or died) holding a board bus's
// lock would leave the next program able to use the bus unlocked and
// unable to see that it lacks the lock. The singletons themselves stay.
void reset_board_buses() {
    if (i2c_built && common_hal_busio_i2c_has_lock(&i2c_record)) {
        common_hal_busio_i2c_unlock(&i2c_record);
    }
    if (spi_built && common_hal_busio_spi_has_lock(&spi_record)) {
        common_hal_busio_spi_unlock(&spi_record);
    }
}
