// Debug builds: the value-stack share of each compiled function's state, in
// a small direct-mapped table keyed by the bytecode's address. An entry also
// holds the frame size and a hash of the prelude, so a block freed and
// reused for other code is not mistaken for the function recorded there;
// collisions just drop the older entry (its frames go unchecked).
#include "py/framecheck.h"

#if VX_DEBUG

#include "py/bc.h"

namespace {

struct entry_t {
    const byte *code;
    uint32_t prelude_hash;
    uint16_t n_state;
    uint16_t stack_slots;
};

constexpr size_t TABLE_SIZE = 1024;
entry_t table[TABLE_SIZE];

size_t slot_of(const byte *code) {
    uintptr_t p = reinterpret_cast<uintptr_t>(code);
    return (p >> 3 ^ p >> 13) & (TABLE_SIZE - 1);
}

// Hash of the signature, size field and code information (name, parameter
// names, line table) and cell list: all self-delimiting, so this never reads
// past the function.
uint32_t prelude_hash(const byte *code, size_t *n_state) {
    vx_bc_prelude_t prelude;
    vx_bc_prelude_decode(code, &prelude);
    *n_state = prelude.sig.n_state;
    uint32_t h = 2166136261u;
    for (const byte *p = code; p < prelude.opcodes; p++) {
        h = (h ^ *p) * 16777619u;
    }
    return h;
}

} // namespace

void vx_framecheck_record(const byte *code, size_t stack_slots) {
    entry_t *e = &table[slot_of(code)];
    size_t n_state;
    e->prelude_hash = prelude_hash(code, &n_state);
    e->code = code;
    e->n_state = (uint16_t)n_state;
    e->stack_slots = (uint16_t)(stack_slots < n_state ? stack_slots : n_state);
}

size_t vx_framecheck_stack_slots(const byte *code, size_t n_state) {
    const entry_t *e = &table[slot_of(code)];
    size_t recorded_n_state;
    if (e->code != code || e->n_state != n_state || e->prelude_hash != prelude_hash(code, &recorded_n_state)) {
        return n_state;
    }
    return e->stack_slots;
}

#endif
