// HID report descriptor items: a prefix byte (size in bits 0-1 as 0, 1, 2
// or 4 bytes, type in bits 2-3: main, global, local; tag in bits 4-7) and
// its data; long items (prefix 0xFE) are skipped. Main items add their
// size (report size times count) to the current report ID.
#include "sim/hid_report_parse.h"

namespace {

hid_report_info_t *report_for(std::vector<hid_report_info_t> *reports, uint8_t id, uint16_t page, uint16_t usage) {
    for (hid_report_info_t &r : *reports) {
        if (r.id == id) {
            return &r;
        }
    }
    reports->push_back({id, 0, 0, 0, page, usage});
    return &reports->back();
}

}  // namespace

bool hid_report_parse(const uint8_t *desc, size_t len, std::vector<hid_report_info_t> *reports) {
    reports->clear();
    uint32_t report_size = 0, report_count = 0;
    uint16_t usage_page = 0;
    uint8_t report_id = 0;
    uint32_t last_usage = 0;
    int depth = 0;
    uint16_t app_page = 0, app_usage = 0;
    // Global items can be saved and restored (push and pop).
    struct globals_t {
        uint32_t size, count;
        uint16_t page;
        uint8_t id;
    };
    std::vector<globals_t> stack;
    size_t i = 0;
    while (i < len) {
        uint8_t prefix = desc[i++];
        if (prefix == 0xFE) {
            // A long item: its data size, its tag, then the data.
            if (i + 2 > len) {
                return false;
            }
            size_t n = desc[i];
            i += 2;
            if (i + n > len) {
                return false;
            }
            i += n;
            continue;
        }
        static const uint8_t sizes[4] = {0, 1, 2, 4};
        size_t n = sizes[prefix & 3];
        if (i + n > len) {
            return false;
        }
        uint32_t value = 0;
        for (size_t k = 0; k < n; k++) {
            value |= (uint32_t)desc[i + k] << (8 * k);
        }
        i += n;
        uint8_t type = (prefix >> 2) & 3, tag = prefix >> 4;
        if (type == 1) {  // global
            switch (tag) {
                case 0x0:
                    usage_page = (uint16_t)value;
                    break;
                case 0x7:
                    report_size = value;
                    break;
                case 0x8:
                    if (value == 0 || value > 255) {
                        return false;
                    }
                    report_id = (uint8_t)value;
                    break;
                case 0x9:
                    report_count = value;
                    break;
                case 0xA:
                    stack.push_back({report_size, report_count, usage_page, report_id});
                    if (stack.size() > 16) {
                        return false;
                    }
                    break;
                case 0xB:
                    if (stack.empty()) {
                        return false;
                    }
                    report_size = stack.back().size;
                    report_count = stack.back().count;
                    usage_page = stack.back().page;
                    report_id = stack.back().id;
                    stack.pop_back();
                    break;
                default:
                    break;
            }
            continue;
        }
        if (type == 2) {  // local
            if (tag == 0x0) {
                last_usage = n == 4 ? value : ((uint32_t)usage_page << 16 | value);
            }
            continue;
        }
        if (type != 0) {
            continue;
        }
        // Main items.
        uint64_t bits = (uint64_t)report_size * report_count;
        if (bits > 0xFFFFu * 8) {
            return false;
        }
        switch (tag) {
            case 0x8:  // input
                report_for(reports, report_id, app_page, app_usage)->in_bits += (uint32_t)bits;
                break;
            case 0x9:  // output
                report_for(reports, report_id, app_page, app_usage)->out_bits += (uint32_t)bits;
                break;
            case 0xB:  // feature
                report_for(reports, report_id, app_page, app_usage)->feature_bits += (uint32_t)bits;
                break;
            case 0xA:  // collection
                if (depth == 0) {
                    app_page = (uint16_t)(last_usage >> 16);
                    app_usage = (uint16_t)last_usage;
                }
                if (++depth > 32) {
                    return false;
                }
                break;
            case 0xC:  // end collection
                if (depth == 0) {
                    return false;
                }
                depth--;
                break;
            default:
                break;
        }
        last_usage = 0;
        if (reports->size() > 256) {
            return false;
        }
    }
    return depth == 0;
}
