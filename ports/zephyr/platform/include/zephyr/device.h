// Devices: a driver's instance, ready once its initialisation succeeded.
#pragma once

#include <cstdint>

struct device {
    const char *name;
    const void *config;
    const void *api;
    void *data;
    bool (*ready_fn)(const device *dev);
};

bool device_is_ready(const device *dev);
