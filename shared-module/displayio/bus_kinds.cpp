// Which objects are display buses, and their operations.
#include "shared-module/displayio/bus_core.h"

#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

// Matches a bus object against the FourWire and I2CDisplayBus types and points the record's
// operations at that type's functions, which lets the rest of the bus code ignore the kind. The
// object is stored before the tests, so after a false return the record holds the new bus with its
// operations unchanged. Neither branch touches flush; displayio_display_bus_construct clears it
// after this call.
bool displayio_display_bus_set_kind(displayio_display_bus_t *self, vx_obj_t bus) {
    self->bus = bus;
    if (vx_obj_is_type(bus, &fourwire_fourwire_type)) {
        self->bus_reset = common_hal_fourwire_fourwire_reset;
        self->bus_free = common_hal_fourwire_fourwire_bus_free;
        self->begin_transaction = common_hal_fourwire_fourwire_begin_transaction;
        self->send = common_hal_fourwire_fourwire_send;
        self->end_transaction = common_hal_fourwire_fourwire_end_transaction;
        self->collect_ptrs = fourwire_fourwire_collect_ptrs;
        return true;
    }
    if (vx_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        self->bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
        self->bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
        self->begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
        self->send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
        self->end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
        self->collect_ptrs = i2cdisplaybus_i2cdisplaybus_collect_ptrs;
        return true;
    }
    return false;
}
