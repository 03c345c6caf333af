// fourwire.FourWire: the type and its operations.
#pragma once

#include "shared-module/fourwire/FourWire.h"

extern const vx_obj_type_t fourwire_fourwire_type;

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, vx_obj_t command,
                                            vx_obj_t chip_select, vx_obj_t reset, uint32_t baudrate,
                                            uint8_t polarity, uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self);
bool common_hal_fourwire_fourwire_reset(vx_obj_t self);
bool common_hal_fourwire_fourwire_bus_free(vx_obj_t self);
bool common_hal_fourwire_fourwire_begin_transaction(vx_obj_t self);
void common_hal_fourwire_fourwire_send(vx_obj_t self, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t data_length);
void common_hal_fourwire_fourwire_end_transaction(vx_obj_t self);
