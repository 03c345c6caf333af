// Reading a HID report descriptor as a host does: the reports it declares
// (by ID, with their input, output and feature sizes) and the application
// collection each belongs to. Only what the bench's host needs: no usage
// tables, no field layout beyond sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct hid_report_info_t {
    uint8_t id;             // 0 when the descriptor uses no report IDs
    uint32_t in_bits;
    uint32_t out_bits;
    uint32_t feature_bits;
    uint16_t usage_page;    // of the application collection it lies in
    uint16_t usage;
};

// False when the descriptor is malformed (truncated items, collections that
// do not balance, sizes beyond reason); reports holds what was read.
bool hid_report_parse(const uint8_t *desc, size_t len, std::vector<hid_report_info_t> *reports);
