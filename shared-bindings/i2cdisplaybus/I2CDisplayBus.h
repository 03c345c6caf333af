// i2cdisplaybus.I2CDisplayBus: the type and its operations.
#pragma once

#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

// Operations of the I2C display bus, where sends belong between a successful begin_transaction and
// its end_transaction.
extern const vx_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, vx_obj_t reset);
// Also called after a construct that raised, so it has to cope with a partly built object.
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(vx_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(vx_obj_t self);
// Returns false when the transaction could not start; the caller must then not send, but may try
// again.
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(vx_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(vx_obj_t self, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t data_length);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(vx_obj_t self);
