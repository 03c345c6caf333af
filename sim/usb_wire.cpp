// Rings of the USB cable (sim/usb_wire.h): one writer and one reader each,
// in different processes.
#include "sim/usb_wire.h"

#include <cstring>

// Writer and reader share only two running byte counts, so no lock is needed: put fills free space
// and then moves head, while peek and pop walk records from tail and then move tail. The counts
// run on past the ring size and wrap as 32-bit numbers, which its power-of-two size keeps in step
// with positions.
bool sim_usb_ring_put(sim_usb_ring_t *r, const sim_usb_rec_t &hdr, const void *data) {
    uint32_t head = r->head.load(std::memory_order_relaxed);
    uint32_t tail = r->tail.load(std::memory_order_acquire);
    uint32_t size = sim_usb_rec_size(hdr.len);
    uint32_t pos = head % SIM_USB_RING_SIZE;
    // At pos 65504 a 48-byte record gives pad 32, so 80 free bytes are needed although the record
    // then starts at 0.
    uint32_t pad = pos + size > SIM_USB_RING_SIZE ? SIM_USB_RING_SIZE - pos : 0;
    if (SIM_USB_RING_SIZE - (head - tail) < pad + size) {
        return false;
    }
    if (pad != 0) {
        sim_usb_rec_t filler = {};
        memcpy(r->data + pos, &filler, sizeof filler);
        head += pad;
        pos = 0;
    }
    memcpy(r->data + pos, &hdr, sizeof hdr);
    if (hdr.len > 0) {
        memcpy(r->data + pos + sizeof hdr, data, hdr.len);
    }
    // This one release store publishes filler and record together, so the reader cannot see a
    // header before its data.
    r->head.store(head + size, std::memory_order_release);
    return true;
}

const sim_usb_rec_t *sim_usb_ring_peek(sim_usb_ring_t *r) {
    for (;;) {
        uint32_t tail = r->tail.load(std::memory_order_relaxed);
        uint32_t head = r->head.load(std::memory_order_acquire);
        if (tail == head) {
            return nullptr;
        }
        uint32_t pos = tail % SIM_USB_RING_SIZE;
        const sim_usb_rec_t *rec = reinterpret_cast<const sim_usb_rec_t *>(r->data + pos);
        if (rec->kind != 0) {
            return rec;
        }
        // Padding goes back to the writer here, so even a peek can move tail.
        r->tail.store(tail + (SIM_USB_RING_SIZE - pos), std::memory_order_release);
    }
}

bool sim_usb_ring_later_kind_not(sim_usb_ring_t *r, uint8_t kind, uint64_t until_ns) {
    uint32_t tail = r->tail.load(std::memory_order_relaxed);
    uint32_t head = r->head.load(std::memory_order_acquire);
    bool first = true;
    while (tail != head) {
        uint32_t pos = tail % SIM_USB_RING_SIZE;
        const sim_usb_rec_t *rec = reinterpret_cast<const sim_usb_rec_t *>(r->data + pos);
        if (rec->kind == 0) {
            tail += SIM_USB_RING_SIZE - pos;
            continue;
        }
        if (rec->t_ns > until_ns) {
            return false;
        }
        // The oldest record is exempt from the kind test, but not from the time test above.
        if (!first && rec->kind != kind) {
            return true;
        }
        first = false;
        tail += sim_usb_rec_size(rec->len);
    }
    return false;
}

void sim_usb_ring_pop(sim_usb_ring_t *r) {
    const sim_usb_rec_t *rec = sim_usb_ring_peek(r);
    if (rec != nullptr) {
        // Loaded after the peek, which may have moved tail over padding.
        uint32_t tail = r->tail.load(std::memory_order_relaxed);
        r->tail.store(tail + sim_usb_rec_size(rec->len), std::memory_order_release);
    }
}
