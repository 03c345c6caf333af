// The re module: a compact regular-expression engine. A pattern compiles
// into a small byte program (sized by a first pass that only counts, then
// written into the compiled object), which a backtracking matcher runs.
//
// A str subject is matched by character: '.', classes and named classes
// take one whole UTF-8 sequence, a non-ASCII pattern character is one
// element for the quantifiers, class ranges are code points, and positions
// (pos, endpos, spans) count characters. A bytes subject is matched by byte,
// with a bytes pattern or a str one (whose class ranges are code points).
//
// The matcher keeps its choice points on an explicit stack in the heap, not
// the machine stack, so a long subject under `.*` costs a few bytes per
// character rather than a machine stack frame. A loop whose body matched
// nothing is left rather than entered again at the same position (`(a*)*`
// ends instead of looping for ever).
#include <cstring>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vxhal.h"
#include "py/vxprint.h"

// ---- The program -----------------------------------------------------------------------------

enum : byte {
    RE_CHAR = 1,         // byte: match that byte
    RE_ANY = 2,          // any character
    RE_CLASS = 3,        // count, then count (low, high) pairs
    RE_CLASS_NOT = 4,    // the same, matching outside them
    RE_NAMED_CLASS = 5,  // letter: d D s S w W
    RE_BOL = 0x50,       // at the start of the subject
    RE_EOL = 0x51,       // at the end of the subject
    RE_JMP = 0x60,       // offset
    RE_SPLIT = 0x61,     // offset: the next instruction first, then the target
    RE_RSPLIT = 0x62,    // offset: the target first, then the next instruction
    RE_SAVE = 0x7e,      // slot
    RE_MATCH = 0x7f,
};

// Every program starts with a lazy loop over any prefix (used by search;
// match starts after it) and ends by saving the end of the match.
static const byte re_prefix[] = {RE_RSPLIT, 3, RE_ANY, RE_JMP, (byte)-5, RE_SAVE, 0};
#define RE_PREFIX_LEN (7)
// The longest program, in bytes.
#define RE_CODE_MAX (0x3fff)
#define RE_MATCH_START (5)

struct vx_obj_re_t {
    vx_obj_base_t base;
    size_t bytelen;  // bytes of code
    size_t len;      // instructions
    size_t sub;      // capture groups
    bool unicode;    // compiled from a str: class bounds are UTF-8 code points
    byte code[];
};

// A match: the subject and, per group, its start and end as byte offsets
// in the subject (RE_NOPOS when the group took no part). Offsets, not
// pointers: a bytearray subject may be resized after the match.
struct vx_obj_match_t {
    vx_obj_base_t base;
    size_t num_matches;
    vx_obj_t str;
    size_t caps[];
};

#define RE_NOPOS ((size_t)-1)

extern const vx_obj_type_t re_type;
extern const vx_obj_type_t match_type;

// ---- Compiling -------------------------------------------------------------------------------

struct re_compiler_t {
    byte *code;  // null while only counting
    size_t pc;
    size_t insns;
    size_t groups;
    bool unicode;
    bool ok;
};

static void emit(re_compiler_t *c, byte b) {
    if (c->code != nullptr) {
        c->code[c->pc] = b;
    }
    c->pc++;
}

// Makes room for two bytes at `at`, moving the code after it up.
static void insert2(re_compiler_t *c, size_t at) {
    if (c->code != nullptr) {
        memmove(c->code + at + 2, c->code + at, c->pc - at);
    }
    c->pc += 2;
}

// Writes a two-byte jump at `at` to `target` (relative to its end); the
// offset must fit a signed byte.
static void put_jump(re_compiler_t *c, size_t at, byte op, size_t target) {
    long off = (long)target - (long)(at + 2);
    if (off < -128 || off > 127) {
        c->ok = false;
    }
    if (c->code != nullptr) {
        c->code[at] = op;
        c->code[at + 1] = (byte)(signed char)off;
    }
    c->insns++;
}

static void emit_jump(re_compiler_t *c, byte op, size_t target) {
    size_t at = c->pc;
    c->pc += 2;
    put_jump(c, at, op, target);
}

static unsigned unescape(unsigned ch) {
    switch (ch) {
        case 'a':
            return 7;
        case 'b':
            return 8;
        case 'f':
            return 12;
        case 'n':
            return 10;
        case 'r':
            return 13;
        case 't':
            return 9;
        case 'v':
            return 11;
        default:
            return ch;
    }
}

static bool is_named_class(unsigned ch) {
    return ch == 'd' || ch == 'D' || ch == 's' || ch == 'S' || ch == 'w' || ch == 'W';
}

// The pattern character at *re (a code point of a str pattern, else a byte);
// *re moves past it.
static unsigned pattern_char(const re_compiler_t *c, const byte **re, const byte *end) {
    const byte *p = *re;
    if (!c->unicode || *p < 0x80) {
        *re = p + 1;
        return *p;
    }
    const byte *next = utf8_next_char(p);
    *re = next <= end ? next : end;
    return utf8_get_char(p);
}

// A class bound: its UTF-8 bytes in a str pattern's program, else one byte.
static void emit_bound(re_compiler_t *c, unsigned v) {
    if (!c->unicode || v < 0x80) {
        emit(c, (byte)v);
        return;
    }
    byte buf[4];
    size_t n;
    if (v < 0x800) {
        buf[0] = (byte)(0xc0 | (v >> 6));
        n = 2;
    } else if (v < 0x10000) {
        buf[0] = (byte)(0xe0 | (v >> 12));
        n = 3;
    } else {
        buf[0] = (byte)(0xf0 | (v >> 18));
        n = 4;
    }
    for (size_t i = 1; i < n; i++) {
        buf[i] = (byte)(0x80 | ((v >> (6 * (n - 1 - i))) & 0x3f));
    }
    for (size_t i = 0; i < n; i++) {
        emit(c, buf[i]);
    }
}

// A literal character as Char instructions (several for a UTF-8 sequence).
static void emit_literal(re_compiler_t *c, unsigned v) {
    if (!c->unicode || v < 0x80) {
        emit(c, RE_CHAR);
        emit(c, (byte)v);
        c->insns++;
        return;
    }
    size_t start = c->pc;
    emit_bound(c, v);
    size_t n = c->pc - start;
    c->pc = start;
    byte buf[4] = {0, 0, 0, 0};
    if (c->code != nullptr) {
        memcpy(buf, c->code + start, n);
    } else {
        // Counting only: the bytes do not matter, their number does.
        memset(buf, 0x80, n);
    }
    for (size_t i = 0; i < n; i++) {
        emit(c, RE_CHAR);
        emit(c, buf[i]);
        c->insns++;
    }
}

// `[...]` after the '[': the pairs up to the first ']'.
static const byte *compile_class(re_compiler_t *c, const byte *re, const byte *end) {
    byte op = RE_CLASS;
    if (re < end && *re == '^') {
        op = RE_CLASS_NOT;
        re++;
    }
    emit(c, op);
    c->insns++;
    size_t count_at = c->pc;
    emit(c, 0);
    unsigned count = 0;
    for (;;) {
        if (re >= end) {
            c->ok = false;
            return re;
        }
        if (*re == ']') {
            re++;
            break;
        }
        unsigned lo, hi;
        if (*re == '\\') {
            re++;
            if (re >= end) {
                c->ok = false;
                return re;
            }
            if (is_named_class(*re)) {
                emit(c, 0);
                emit(c, *re++);
                count++;
                continue;
            }
            lo = hi = unescape(pattern_char(c, &re, end));
        } else {
            lo = hi = pattern_char(c, &re, end);
            if (re + 1 < end && re[0] == '-' && re[1] != ']') {
                re++;
                hi = pattern_char(c, &re, end);
            }
        }
        if (lo == 0 || hi == 0) {
            c->ok = false;
            return re;
        }
        emit_bound(c, lo);
        emit_bound(c, hi);
        count++;
    }
    if (count > 127) {
        c->ok = false;
    }
    if (c->code != nullptr) {
        c->code[count_at] = (byte)count;
    }
    return re;
}

// One alternative level (a whole pattern, or a group's inside) up to its ')'
// or the end. Returns where it stopped; c->ok turns false on an error.
static const byte *compile_level(re_compiler_t *c, const byte *re, const byte *end) {
    const size_t NONE = (size_t)-1;
    size_t level_start = c->pc;
    size_t pending_jmp = NONE;  // the Jmp after the previous alternative
    size_t term = NONE;         // where the last element starts
    while (c->ok && re < end && *re != ')') {
        byte ch = *re;
        size_t here = c->pc;
        switch (ch) {
            case '|': {
                re++;
                if (pending_jmp != NONE) {
                    put_jump(c, pending_jmp, RE_JMP, c->pc);
                    c->insns--;
                }
                insert2(c, level_start);
                if (pending_jmp != NONE) {
                    pending_jmp += 2;
                }
                put_jump(c, level_start, RE_SPLIT, c->pc + 2);
                pending_jmp = c->pc;
                emit_jump(c, RE_JMP, c->pc); // filled in later
                term = NONE;
                continue;
            }
            case '*':
            case '+':
            case '?': {
                re++;
                if (term == NONE) {
                    c->ok = false;
                    return re;
                }
                bool lazy = re < end && *re == '?';
                if (lazy) {
                    re++;
                }
                if (ch == '*') {
                    insert2(c, term);
                    put_jump(c, term, lazy ? RE_RSPLIT : RE_SPLIT, c->pc + 2);
                    emit_jump(c, RE_JMP, term);
                } else if (ch == '+') {
                    emit_jump(c, lazy ? RE_SPLIT : RE_RSPLIT, term);
                } else {
                    insert2(c, term);
                    put_jump(c, term, lazy ? RE_RSPLIT : RE_SPLIT, c->pc);
                }
                continue;
            }
            case '(': {
                re++;
                bool capture = true;
                if (re < end && *re == '?') {
                    if (re + 1 < end && re[1] == ':') {
                        capture = false;
                        re += 2;
                    } else {
                        c->ok = false;
                        return re;
                    }
                }
                size_t k = 0;
                if (capture) {
                    k = ++c->groups;
                    if (2 * k + 1 > 127) {
                        c->ok = false;
                        return re;
                    }
                    emit(c, RE_SAVE);
                    emit(c, (byte)(2 * k));
                    c->insns++;
                }
                vx_stack_check();
                re = compile_level(c, re, end);
                if (!c->ok || re >= end || *re != ')') {
                    c->ok = false;
                    return re;
                }
                re++;
                if (capture) {
                    emit(c, RE_SAVE);
                    emit(c, (byte)(2 * k + 1));
                    c->insns++;
                }
                break;
            }
            case '[':
                re = compile_class(c, re + 1, end);
                break;
            case '.':
                re++;
                emit(c, RE_ANY);
                c->insns++;
                break;
            case '^':
                re++;
                emit(c, RE_BOL);
                c->insns++;
                break;
            case '$':
                re++;
                emit(c, RE_EOL);
                c->insns++;
                break;
            case '\\': {
                re++;
                if (re >= end) {
                    c->ok = false;
                    return re;
                }
                if (is_named_class(*re)) {
                    emit(c, RE_NAMED_CLASS);
                    emit(c, *re++);
                    c->insns++;
                } else {
                    emit_literal(c, unescape(pattern_char(c, &re, end)));
                }
                break;
            }
            default:
                emit_literal(c, pattern_char(c, &re, end));
                break;
        }
        term = here;
    }
    if (pending_jmp != NONE) {
        put_jump(c, pending_jmp, RE_JMP, c->pc);
        c->insns--;
    }
    return re;
}

// The whole program: prefix, pattern, end. Returns false when the pattern
// is not accepted; *rest is where compilation stopped.
static bool re_compile_code(re_compiler_t *c, const byte *re, size_t len, const byte **rest) {
    for (size_t i = 0; i < RE_PREFIX_LEN; i++) {
        emit(c, re_prefix[i]);
    }
    c->insns = 4;
    *rest = compile_level(c, re, re + len);
    emit(c, RE_SAVE);
    emit(c, 1);
    emit(c, RE_MATCH);
    c->insns += 2;
    return c->ok;
}

static vx_obj_t re_compile_obj(vx_obj_t pattern) {
    if (vx_obj_is_type(pattern, &re_type)) {
        return pattern;
    }
    size_t len;
    const byte *re;
    bool unicode = vx_obj_is_str(pattern);
    if (unicode) {
        re = vx_obj_str_data(pattern, &len);
    } else {
        vx_buffer_info_t bufinfo;
        vx_get_buffer_raise(pattern, &bufinfo, VX_BUFFER_READ);
        re = static_cast<const byte *>(bufinfo.buf);
        len = bufinfo.len;
    }
    re_compiler_t c = {nullptr, 0, 0, 0, unicode, true};
    const byte *rest;
    // Backtracking records program positions in 14 bits.
    if (!re_compile_code(&c, re, len, &rest) || c.pc > RE_CODE_MAX) {
        vx_raise_ValueError(VX_ERROR_TEXT("regex too complex"));
    }
    vx_obj_re_t *o = static_cast<vx_obj_re_t *>(vx_obj_malloc_helper(sizeof(vx_obj_re_t) + c.pc, &re_type));
    o->bytelen = c.pc;
    o->unicode = unicode;
    c = {o->code, 0, 0, 0, unicode, true};
    if (!re_compile_code(&c, re, len, &rest) || rest != re + len) {
        vx_raise_ValueError(VX_ERROR_TEXT("Error in regex"));
    }
    o->len = c.insns;
    o->sub = c.groups;
    return VX_OBJ_FROM_PTR(o);
}

// ---- Matching --------------------------------------------------------------------------------

// The subject: its bytes and whether it is matched by character.
struct re_subject_t {
    const byte *begin;
    const byte *end;
    bool by_char;
};

// Backtracking entries, 8 bytes each: a kind, two program positions and a
// subject position (or a capture's old value).
//   CHOICE     resume at pc with sp; made by the split at creator
//   ENTERED    a resumed choice: the path was at creator's loop with sp
//   RESTORE    capture slot pc had the value sp before the path saved it
//   GREEDY_RUN a greedy loop over a one-character element (at creator) ran
//              to sp: resume at pc with one character less each time, down
//              to the RUN_LOW entry below it
//   LAZY_RUN   a lazy loop over a one-character element: resume at pc with
//              one character more each time
enum : uint32_t { BT_CHOICE, BT_ENTERED, BT_RESTORE, BT_GREEDY_RUN, BT_RUN_LOW, BT_LAZY_RUN };

struct bt_entry_t {
    uint32_t tag;  // kind (3 bits), pc (15 bits), creator (14 bits)
    const byte *sp;
};

VX_ALWAYS_INLINE static uint32_t bt_tag(uint32_t kind, size_t pc, size_t creator) {
    return kind | ((uint32_t)pc << 3) | ((uint32_t)creator << 18);
}
VX_ALWAYS_INLINE static uint32_t bt_kind(uint32_t tag) {
    return tag & 7;
}
VX_ALWAYS_INLINE static size_t bt_pc(uint32_t tag) {
    return (tag >> 3) & 0x7fff;
}
VX_ALWAYS_INLINE static size_t bt_creator(uint32_t tag) {
    return tag >> 18;
}

struct bt_stack_t {
    bt_entry_t *entries;
    size_t len;
    size_t alloc;
    bool on_heap;
};

#define BT_INLINE (32)

static void bt_grow(bt_stack_t *st) {
    size_t alloc = st->alloc * 2;
    bt_entry_t *e = static_cast<bt_entry_t *>(m_malloc_without_collect(alloc * sizeof(bt_entry_t)));
    memcpy(e, st->entries, st->len * sizeof(bt_entry_t));
    if (st->on_heap) {
        m_free(st->entries);
    }
    st->entries = e;
    st->alloc = alloc;
    st->on_heap = true;
}

VX_ALWAYS_INLINE static void bt_push(bt_stack_t *st, uint32_t tag, const byte *sp) {
    if (st->len == st->alloc) {
        bt_grow(st);
    }
    bt_entry_t *e = &st->entries[st->len++];
    e->tag = tag;
    e->sp = sp;
}

// Whether the path has been at the loop instruction `creator` before at
// this very position (so another round would make no progress). Positions
// never go back along a path, so the nearest note of it decides.
static bool bt_no_progress(const bt_stack_t *st, size_t creator, const byte *sp) {
    for (size_t i = st->len; i > 0; i--) {
        const bt_entry_t *e = &st->entries[i - 1];
        uint32_t kind = bt_kind(e->tag);
        if ((kind == BT_CHOICE || kind == BT_ENTERED) && bt_creator(e->tag) == creator) {
            return e->sp == sp;
        }
    }
    return false;
}

static bool named_class_match(byte letter, unsigned ch) {
    bool in;
    switch (letter | 0x20) {
        case 'd':
            in = ch >= '0' && ch <= '9';
            break;
        case 's':
            in = ch == ' ' || (ch >= 9 && ch <= 13);
            break;
        default:  // 'w'
            in = (ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') || ch == '_';
            break;
    }
    return (letter & 0x20) ? in : !in;
}

// The character at sp and the position after it.
VX_ALWAYS_INLINE static unsigned subject_char(const re_subject_t *s, const byte **sp) {
    const byte *p = *sp;
    if (!s->by_char || *p < 0x80) {
        *sp = p + 1;
        return *p;
    }
    unsigned ch = utf8_get_char(p);
    const byte *next = utf8_next_char(p);
    *sp = next <= s->end ? next : s->end;
    return ch;
}

// The position one character before sp (never before lo).
VX_ALWAYS_INLINE static const byte *subject_prev(const re_subject_t *s, const byte *sp, const byte *lo) {
    sp--;
    if (s->by_char) {
        while (sp > lo && UTF8_IS_CONT(*sp)) {
            sp--;
        }
    }
    return sp;
}

// A class bound in the program at *pc.
VX_ALWAYS_INLINE static unsigned class_bound(const vx_obj_re_t *re, size_t *pc) {
    const byte *p = re->code + *pc;
    if (!re->unicode || *p < 0x80) {
        (*pc)++;
        return *p;
    }
    const byte *next = utf8_next_char(p);
    *pc = next - re->code;
    return utf8_get_char(p);
}

// The length of the instruction at pc when it matches exactly one
// character (Char, Any, a class, a named class), else 0.
static size_t atom_len(const vx_obj_re_t *re, size_t pc) {
    switch (re->code[pc]) {
        case RE_ANY:
            return 1;
        case RE_CHAR:
        case RE_NAMED_CLASS:
            return 2;
        case RE_CLASS:
        case RE_CLASS_NOT: {
            size_t p = pc + 2;
            for (unsigned i = 0, n = re->code[pc + 1]; i < n; i++) {
                if (re->code[p] == 0) {
                    p += 2;
                } else {
                    class_bound(re, &p);
                    class_bound(re, &p);
                }
            }
            return p - pc;
        }
        default:
            return 0;
    }
}

// Matches the one-character instruction at pc against the subject at *sp,
// moving *sp past the character on success only.
static bool atom_step(const vx_obj_re_t *re, const re_subject_t *s, size_t pc, const byte **sp) {
    const byte *code = re->code;
    const byte *p = *sp;
    if (p >= s->end) {
        return false;
    }
    switch (code[pc]) {
        case RE_CHAR:
            if (*p != code[pc + 1]) {
                return false;
            }
            *sp = p + 1;
            return true;
        case RE_ANY:
            subject_char(s, sp);
            return true;
        case RE_NAMED_CLASS: {
            unsigned ch = subject_char(s, &p);
            if (!named_class_match(code[pc + 1], ch)) {
                return false;
            }
            *sp = p;
            return true;
        }
        default: {  // RE_CLASS, RE_CLASS_NOT
            unsigned ch = subject_char(s, &p);
            size_t q = pc + 2;
            bool in = false;
            for (unsigned i = 0, n = code[pc + 1]; i < n; i++) {
                if (code[q] == 0) {
                    in |= named_class_match(code[q + 1], ch);
                    q += 2;
                    continue;
                }
                unsigned lo = class_bound(re, &q);
                unsigned hi = class_bound(re, &q);
                in |= ch >= lo && ch <= hi;
            }
            if (in != (code[pc] == RE_CLASS)) {
                return false;
            }
            *sp = p;
            return true;
        }
    }
}

// A loop over one one-character element, recognised at its split: the
// element's position and where the loop is left. `star` loops (split,
// element, jump back to the split) are recognised at their split; `plus`
// loops (element, split back to it) at their split after the element.
static bool one_char_loop(const vx_obj_re_t *re, size_t pc, size_t target, size_t *atom, size_t *exit) {
    size_t next = pc + 2;
    if (target > pc) {
        size_t len = atom_len(re, next);
        size_t j = next + len;
        if (len == 0 || re->code[j] != RE_JMP || j + 2 + (signed char)re->code[j + 1] != pc) {
            return false;
        }
        *atom = next;
        *exit = target;
        return true;
    }
    size_t len = atom_len(re, target);
    if (len == 0 || target + len != pc) {
        return false;
    }
    *atom = target;
    *exit = next;
    return true;
}

// Runs the program from pc with the subject at sp; on success caps holds
// the groups' bounds (slots beyond ncaps are not recorded).
static bool re_run(const vx_obj_re_t *re, const re_subject_t *s, size_t pc, const byte *sp, const byte **caps,
                   size_t ncaps, bt_stack_t *st) {
    const byte *code = re->code;
    st->len = 0;
    for (;;) {
        bool fail = false;
        byte op = code[pc];
        switch (op) {
            case RE_CHAR:
                if (sp >= s->end || *sp != code[pc + 1]) {
                    fail = true;
                } else {
                    sp++;
                    pc += 2;
                }
                break;
            case RE_ANY:
            case RE_CLASS:
            case RE_CLASS_NOT:
            case RE_NAMED_CLASS: {
                size_t len = atom_len(re, pc);
                if (atom_step(re, s, pc, &sp)) {
                    pc += len;
                } else {
                    fail = true;
                }
                break;
            }
            case RE_BOL:
                fail = sp != s->begin;
                pc++;
                break;
            case RE_EOL:
                fail = sp != s->end;
                pc++;
                break;
            case RE_JMP: {
                size_t target = pc + 2 + (signed char)code[pc + 1];
                if (target < pc && bt_no_progress(st, target, sp)) {
                    // Back to a loop's split without progress: the round that
                    // matched nothing stands, and the loop is left (to the
                    // split's exit) instead of entered again.
                    pc = target + 2 + (signed char)code[target + 1];
                } else {
                    pc = target;
                }
                break;
            }
            case RE_SPLIT:
            case RE_RSPLIT: {
                size_t next = pc + 2;
                size_t target = next + (signed char)code[pc + 1];
                size_t atom, exit;
                // Greedy star: split (next first) forward; greedy plus: rsplit
                // (target first) backward.
                bool greedy = (op == RE_SPLIT) == (target > pc);
                if (one_char_loop(re, pc, target, &atom, &exit)) {
                    if (greedy) {
                        // Take the whole run at once; backtracking gives the
                        // characters back one at a time.
                        const byte *lo = sp;
                        while (atom_step(re, s, atom, &sp)) {
                        }
                        if (sp != lo) {
                            bt_push(st, bt_tag(BT_RUN_LOW, 0, 0), lo);
                            bt_push(st, bt_tag(BT_GREEDY_RUN, exit, atom), sp);
                        }
                    } else {
                        bt_push(st, bt_tag(BT_LAZY_RUN, exit, atom), sp);
                    }
                    pc = exit;
                    break;
                }
                if (target < pc && bt_no_progress(st, pc, sp)) {
                    // The end of a loop reached again without progress: leave it.
                    pc = next;
                    break;
                }
                if (op == RE_SPLIT) {
                    bt_push(st, bt_tag(BT_CHOICE, target, pc), sp);
                    pc = next;
                } else {
                    bt_push(st, bt_tag(BT_CHOICE, next, pc), sp);
                    pc = target;
                }
                break;
            }
            case RE_SAVE: {
                size_t slot = code[pc + 1];
                if (slot < ncaps) {
                    bt_push(st, bt_tag(BT_RESTORE, slot, 0), caps[slot]);
                    caps[slot] = sp;
                }
                pc += 2;
                break;
            }
            default:  // RE_MATCH
                return true;
        }
        if (!fail) {
            continue;
        }
        // Back to the latest choice, undoing the captures recorded since.
        for (;;) {
            if (st->len == 0) {
                return false;
            }
            bt_entry_t *e = &st->entries[st->len - 1];
            uint32_t kind = bt_kind(e->tag);
            if (kind == BT_CHOICE) {
                pc = bt_pc(e->tag);
                sp = e->sp;
                e->tag = bt_tag(BT_ENTERED, 0, bt_creator(e->tag));
                break;
            }
            if (kind == BT_GREEDY_RUN) {
                const byte *lo = st->entries[st->len - 2].sp;
                pc = bt_pc(e->tag);
                sp = subject_prev(s, e->sp, lo);
                if (sp == lo) {
                    st->len -= 2;
                } else {
                    e->sp = sp;
                }
                break;
            }
            if (kind == BT_LAZY_RUN) {
                const byte *p = e->sp;
                if (atom_step(re, s, bt_creator(e->tag), &p)) {
                    pc = bt_pc(e->tag);
                    sp = e->sp = p;
                    break;
                }
            } else if (kind == BT_RESTORE) {
                caps[bt_pc(e->tag)] = e->sp;
            }
            st->len--;
        }
    }
}

// Anchored at sp (match) or trying each position from sp on (search).
static bool re_exec(const vx_obj_re_t *re, const re_subject_t *s, const byte *sp, bool anchored, const byte **caps,
                    size_t ncaps) {
    bt_entry_t inline_entries[BT_INLINE];
    bt_stack_t st = {inline_entries, 0, BT_INLINE, false};
    bool found = false;
    for (size_t i = 0; i < ncaps; i++) {
        caps[i] = nullptr;
    }
    // A pattern that starts with a plain byte is only tried where that byte is.
    int first = re->code[RE_PREFIX_LEN] == RE_CHAR ? re->code[RE_PREFIX_LEN + 1] : -1;
    for (;;) {
        if (!anchored && first >= 0) {
            const byte *p = sp < s->end ? static_cast<const byte *>(memchr(sp, first, s->end - sp)) : nullptr;
            if (p == nullptr) {
                break;
            }
            sp = p;
        }
        if (re_run(re, s, RE_MATCH_START, sp, caps, ncaps, &st)) {
            found = true;
            break;
        }
        if (anchored || sp >= s->end) {
            break;
        }
        subject_char(s, &sp);
        vx_hal_preempt_point();
    }
    if (st.on_heap) {
        m_free(st.entries);
    }
    return found;
}

// ---- Subjects and positions ------------------------------------------------------------------

static void subject_of(vx_obj_t string, re_subject_t *s) {
    size_t len;
    const byte *data;
    s->by_char = vx_obj_is_str(string);
    if (s->by_char) {
        data = vx_obj_str_data(string, &len);
    } else {
        vx_buffer_info_t bufinfo;
        vx_get_buffer_raise(string, &bufinfo, VX_BUFFER_READ);
        data = static_cast<const byte *>(bufinfo.buf);
        len = bufinfo.len;
    }
    s->begin = data;
    s->end = data + len;
}

// The position of index i (characters of a str, bytes otherwise), clamped
// to the subject.
static const byte *subject_pos(const re_subject_t *s, vx_int_t i) {
    size_t len = s->end - s->begin;
    if (i <= 0) {
        return s->begin;
    }
    if (!s->by_char) {
        return (size_t)i >= len ? s->end : s->begin + i;
    }
    return vx_str_index_to_ptr(s->begin, len, (size_t)i);
}

static vx_int_t subject_index(vx_obj_t string, const byte *begin, const byte *p) {
    if (vx_obj_is_str(string)) {
        return (vx_int_t)utf8_charlen(begin, p - begin);
    }
    return (vx_int_t)(p - begin);
}

// A bytes pattern could match a byte inside one of a str's characters: a
// str subject needs a str pattern.
static void check_subject(const vx_obj_re_t *re, vx_obj_t string) {
    if (!re->unicode && vx_obj_is_str(string)) {
        vx_raise_TypeError(VX_ERROR_TEXT("can't use a bytes pattern on a str"));
    }
}

static const vx_obj_type_t *result_type(vx_obj_t string) {
    return vx_obj_is_str(string) ? &vx_type_str : &vx_type_bytes;
}

// ---- Match objects ---------------------------------------------------------------------------

static vx_obj_match_t *match_new(vx_obj_t string, size_t num) {
    vx_obj_match_t *m = static_cast<vx_obj_match_t *>(
        vx_obj_malloc_helper(sizeof(vx_obj_match_t) + 2 * num * sizeof(size_t), &match_type));
    m->num_matches = num;
    m->str = string;
    return m;
}

// Records the groups of a successful run as offsets from begin.
static void match_fill(vx_obj_match_t *m, const byte *begin, const byte *const *caps) {
    for (size_t i = 0; i < 2 * m->num_matches; i++) {
        m->caps[i] = caps[i] == nullptr ? RE_NOPOS : (size_t)(caps[i] - begin);
    }
}

static size_t group_arg(vx_obj_match_t *self, size_t n_args, const vx_obj_t *args) {
    if (n_args < 2) {
        return 0;
    }
    vx_int_t n = vx_obj_get_int(args[1]);
    if (n < 0 || (size_t)n >= self->num_matches) {
        nlr_raise(vx_obj_new_exception_arg1(&vx_type_IndexError, args[1]));
    }
    return (size_t)n;
}

// The bounds of group n in the subject as it is now (clamped to it), or
// false when the group took no part.
static bool match_bounds(vx_obj_match_t *self, size_t n, const byte **begin, size_t *a, size_t *b) {
    size_t x = self->caps[2 * n];
    size_t y = self->caps[2 * n + 1];
    if (x == RE_NOPOS || y == RE_NOPOS) {
        return false;
    }
    re_subject_t s;
    subject_of(self->str, &s);
    size_t len = s.end - s.begin;
    *begin = s.begin;
    *a = x < len ? x : len;
    *b = y < len ? (y < *a ? *a : y) : len;
    return true;
}

static vx_obj_t match_group_n(vx_obj_match_t *self, size_t n) {
    const byte *begin;
    size_t a, b;
    if (!match_bounds(self, n, &begin, &a, &b)) {
        return vx_const_none;
    }
    return vx_obj_new_str_of_type(result_type(self->str), begin + a, b - a);
}

static vx_obj_t match_group(size_t n_args, const vx_obj_t *args) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(args[0]);
    return match_group_n(self, group_arg(self, n_args, args));
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_group_obj, 1, 2, match_group);

static vx_obj_t match_groups(vx_obj_t self_in) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(self_in);
    size_t n = self->num_matches - 1;
    vx_obj_tuple_t *t = VX_OBJ_TO_PTR<vx_obj_tuple_t>(vx_obj_new_tuple(n, nullptr));
    for (size_t i = 0; i < n; i++) {
        t->items[i] = match_group_n(self, i + 1);
    }
    return VX_OBJ_FROM_PTR(t);
}
static VX_DEFINE_CONST_FUN_OBJ_1(match_groups_obj, match_groups);

// Start and end of group n as indices (-1 for a group that took no part).
static void match_span_of(vx_obj_match_t *self, size_t n, vx_int_t *start, vx_int_t *stop) {
    const byte *begin;
    size_t a, b;
    if (!match_bounds(self, n, &begin, &a, &b)) {
        *start = *stop = -1;
        return;
    }
    *start = subject_index(self->str, begin, begin + a);
    *stop = *start + subject_index(self->str, begin + a, begin + b);
}

static vx_obj_t match_span(size_t n_args, const vx_obj_t *args) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(args[0]);
    vx_int_t a, b;
    match_span_of(self, group_arg(self, n_args, args), &a, &b);
    vx_obj_t t[2] = {VX_OBJ_NEW_SMALL_INT(a), VX_OBJ_NEW_SMALL_INT(b)};
    return vx_obj_new_tuple(2, t);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_span_obj, 1, 2, match_span);

static vx_obj_t match_start(size_t n_args, const vx_obj_t *args) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(args[0]);
    vx_int_t a, b;
    match_span_of(self, group_arg(self, n_args, args), &a, &b);
    return VX_OBJ_NEW_SMALL_INT(a);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_start_obj, 1, 2, match_start);

static vx_obj_t match_end(size_t n_args, const vx_obj_t *args) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(args[0]);
    vx_int_t a, b;
    match_span_of(self, group_arg(self, n_args, args), &a, &b);
    return VX_OBJ_NEW_SMALL_INT(b);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(match_end_obj, 1, 2, match_end);

static void match_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_obj_match_t *self = VX_OBJ_TO_PTR<vx_obj_match_t>(self_in);
    vx_printf(print, "<match num=%d>", (int)self->num_matches);
}

static const vx_rom_map_elem_t match_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_group), VX_ROM_PTR(&match_group_obj)},
    {VX_ROM_QSTR(VX_QSTR_groups), VX_ROM_PTR(&match_groups_obj)},
    {VX_ROM_QSTR(VX_QSTR_span), VX_ROM_PTR(&match_span_obj)},
    {VX_ROM_QSTR(VX_QSTR_start), VX_ROM_PTR(&match_start_obj)},
    {VX_ROM_QSTR(VX_QSTR_end), VX_ROM_PTR(&match_end_obj)},
};
static VX_DEFINE_CONST_DICT(match_locals_dict, match_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(match_type, VX_QSTR_match, 0,
    vx_slot_print(match_print),
    vx_slot_locals_dict(&match_locals_dict));

// ---- Compiled objects ------------------------------------------------------------------------

// Capture storage for one run, on the Python stack (freed by the caller).
static const byte **caps_alloc(size_t num) {
    return static_cast<const byte **>(vx_pystack_alloc(2 * num * sizeof(const byte *)));
}

// match/search(string[, pos[, endpos]]): a match object or None. Positions
// count characters in a str.
static vx_obj_t re_exec_method(bool anchored, size_t n_args, const vx_obj_t *args) {
    vx_obj_re_t *self = VX_OBJ_TO_PTR<vx_obj_re_t>(args[0]);
    vx_obj_t string = args[1];
    check_subject(self, string);
    re_subject_t s;
    subject_of(string, &s);
    const byte *sp = s.begin;
    if (n_args > 2) {
        sp = subject_pos(&s, vx_obj_get_int(args[2]));
        if (n_args > 3) {
            const byte *e = subject_pos(&s, vx_obj_get_int(args[3]));
            s.end = e < sp ? sp : e;
        }
    }
    size_t num = self->sub + 1;
    const byte **caps = caps_alloc(num);
    vx_obj_t result = vx_const_none;
    if (re_exec(self, &s, sp, anchored, caps, 2 * num)) {
        vx_obj_match_t *m = match_new(string, num);
        match_fill(m, s.begin, caps);
        result = VX_OBJ_FROM_PTR(m);
    }
    vx_pystack_free(caps);
    return result;
}

static vx_obj_t re_match(size_t n_args, const vx_obj_t *args) {
    return re_exec_method(true, n_args, args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_match_obj, 2, 4, re_match);

static vx_obj_t re_search(size_t n_args, const vx_obj_t *args) {
    return re_exec_method(false, n_args, args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_search_obj, 2, 4, re_search);

// split(string, maxsplit=0): the pieces between matches.
static vx_obj_t re_split(size_t n_args, const vx_obj_t *args) {
    vx_obj_re_t *self = VX_OBJ_TO_PTR<vx_obj_re_t>(args[0]);
    vx_obj_t string = args[1];
    vx_int_t maxsplit = n_args > 2 ? vx_obj_get_int(args[2]) : 0;
    if (self->sub > 0) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("splitting with sub-captures"));
    }
    check_subject(self, string);
    const vx_obj_type_t *type = result_type(string);
    vx_obj_t ret = vx_obj_new_list(0, nullptr);
    re_subject_t s;
    subject_of(string, &s);
    size_t pos = 0;
    const byte *caps[2];
    for (vx_int_t n = 0; maxsplit <= 0 || n < maxsplit; n++) {
        if (!re_exec(self, &s, s.begin + pos, false, caps, 2) || caps[0] == caps[1]) {
            break;
        }
        size_t a = caps[0] - s.begin, b = caps[1] - s.begin;
        vx_obj_list_append(ret, vx_obj_new_str_of_type(type, s.begin + pos, a - pos));
        pos = b;
    }
    vx_obj_list_append(ret, vx_obj_new_str_of_type(type, s.begin + pos, (s.end - s.begin) - pos));
    return ret;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_split_obj, 2, 3, re_split);

// Appends the replacement text for one match: groups by \\N or \\g<N>, a
// backslash escaping the character after it. caps are the run's groups.
static void sub_expand(vstr_t *out, const byte *repl, size_t repl_len, const byte *const *caps, size_t num) {
    const byte *p = repl;
    const byte *end = repl + repl_len;
    while (p < end) {
        const byte *run = p;
        while (p < end && *p != '\\') {
            p++;
        }
        vstr_add_strn(out, reinterpret_cast<const char *>(run), p - run);
        if (p >= end) {
            break;
        }
        p++;  // the backslash
        if (p >= end) {
            vstr_add_byte(out, '\\');
            break;
        }
        size_t n = 0;
        bool group = false;
        if (*p >= '0' && *p <= '9') {
            group = true;
            while (p < end && *p >= '0' && *p <= '9' && n < 1000) {
                n = n * 10 + (*p++ - '0');
            }
        } else if (*p == 'g' && p + 1 < end && p[1] == '<') {
            const byte *q = p + 2;
            size_t v = 0;
            const byte *digits = q;
            while (q < end && *q >= '0' && *q <= '9' && v < 1000) {
                v = v * 10 + (*q++ - '0');
            }
            if (q > digits && q < end && *q == '>') {
                group = true;
                n = v;
                p = q + 1;
            }
        }
        if (!group) {
            vstr_add_byte(out, *p++);
            continue;
        }
        if (n >= num) {
            nlr_raise(vx_obj_new_exception_arg1(&vx_type_IndexError, VX_OBJ_NEW_SMALL_INT(n)));
        }
        const byte *a = caps[2 * n];
        const byte *b = caps[2 * n + 1];
        if (a != nullptr && b != nullptr) {
            vstr_add_strn(out, reinterpret_cast<const char *>(a), b - a);
        }
    }
}

// The replacement text argument or result: a str or bytes.
static const byte *repl_text(vx_obj_t text, size_t *len) {
    if (!vx_obj_is_str_or_bytes(text)) {
        vx_raise_TypeError_varg(VX_ERROR_TEXT("%q must be of type %q, not %q"), VX_QSTR_repl, VX_QSTR_str,
            (qstr)vx_obj_get_type(text)->name);
    }
    return vx_obj_str_data(text, len);
}

// sub(repl, string, count=0): non-empty matches from the left replaced by
// repl's text, or by what repl returns for the match object.
static vx_obj_t re_sub_helper(vx_obj_t self_in, size_t n_args, const vx_obj_t *args) {
    vx_obj_re_t *self = VX_OBJ_TO_PTR<vx_obj_re_t>(self_in);
    vx_obj_t repl = args[0];
    vx_obj_t string = args[1];
    vx_int_t count = n_args > 2 ? vx_obj_get_int(args[2]) : 0;
    check_subject(self, string);
    bool callable = !vx_obj_is_str_or_bytes(repl) && vx_obj_is_callable(repl);
    if (!callable) {
        size_t len;
        repl_text(repl, &len);
    }
    const vx_obj_type_t *type = result_type(string);
    size_t num = self->sub + 1;
    const byte **caps = caps_alloc(num);
    vstr_t out;
    bool replaced = false;
    size_t pos = 0;
    re_subject_t s;
    for (vx_int_t n = 0; count <= 0 || n < count; n++) {
        // The subject is looked at afresh each time: repl may have resized a
        // bytearray subject.
        subject_of(string, &s);
        size_t len = s.end - s.begin;
        if (pos > len) {
            pos = len;
        }
        if (!re_exec(self, &s, s.begin + pos, false, caps, 2 * num) || caps[0] == caps[1]) {
            break;
        }
        size_t a = caps[0] - s.begin, b = caps[1] - s.begin;
        if (!replaced) {
            vstr_init(&out, len + 16);
            replaced = true;
        }
        vstr_add_strn(&out, reinterpret_cast<const char *>(s.begin + pos), a - pos);
        size_t text_len;
        if (callable) {
            // Each match gets its own match object: repl may keep it.
            vx_obj_match_t *m = match_new(string, num);
            match_fill(m, s.begin, caps);
            const byte *text = repl_text(vx_call_function_1(repl, VX_OBJ_FROM_PTR(m)), &text_len);
            vstr_add_strn(&out, reinterpret_cast<const char *>(text), text_len);
        } else {
            const byte *text = repl_text(repl, &text_len);
            sub_expand(&out, text, text_len, caps, num);
        }
        pos = b;
    }
    vx_pystack_free(caps);
    if (!replaced) {
        return string;
    }
    subject_of(string, &s);
    size_t len = s.end - s.begin;
    if (pos > len) {
        pos = len;
    }
    vstr_add_strn(&out, reinterpret_cast<const char *>(s.begin + pos), len - pos);
    if (type == &vx_type_str) {
        return vx_obj_new_str_from_vstr(&out);
    }
    return vx_obj_new_str_type_from_vstr(type, &out);
}

static vx_obj_t re_sub(size_t n_args, const vx_obj_t *args) {
    return re_sub_helper(args[0], n_args - 1, args + 1);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(re_sub_obj, 3, 4, re_sub);

static void re_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    vx_printf(print, "<re %p>", reinterpret_cast<void *>(self_in));
}

static const vx_rom_map_elem_t re_locals_dict_table[] = {
    {VX_ROM_QSTR(VX_QSTR_match), VX_ROM_PTR(&re_match_obj)},
    {VX_ROM_QSTR(VX_QSTR_search), VX_ROM_PTR(&re_search_obj)},
    {VX_ROM_QSTR(VX_QSTR_split), VX_ROM_PTR(&re_split_obj)},
    {VX_ROM_QSTR(VX_QSTR_sub), VX_ROM_PTR(&re_sub_obj)},
};
static VX_DEFINE_CONST_DICT(re_locals_dict, re_locals_dict_table);

VX_DEFINE_CONST_OBJ_TYPE(re_type, VX_QSTR_re, 0,
    vx_slot_print(re_print),
    vx_slot_locals_dict(&re_locals_dict));

// ---- Module functions ------------------------------------------------------------------------

static vx_obj_t mod_re_compile(vx_obj_t pattern) {
    return re_compile_obj(pattern);
}
static VX_DEFINE_CONST_FUN_OBJ_1(mod_re_compile_obj, mod_re_compile);

static vx_obj_t mod_re_match(vx_obj_t pattern, vx_obj_t string) {
    vx_obj_t args[2] = {re_compile_obj(pattern), string};
    return re_exec_method(true, 2, args);
}
static VX_DEFINE_CONST_FUN_OBJ_2(mod_re_match_obj, mod_re_match);

static vx_obj_t mod_re_search(vx_obj_t pattern, vx_obj_t string) {
    vx_obj_t args[2] = {re_compile_obj(pattern), string};
    return re_exec_method(false, 2, args);
}
static VX_DEFINE_CONST_FUN_OBJ_2(mod_re_search_obj, mod_re_search);

static vx_obj_t mod_re_sub(size_t n_args, const vx_obj_t *args) {
    return re_sub_helper(re_compile_obj(args[0]), n_args - 1, args + 1);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mod_re_sub_obj, 3, 4, mod_re_sub);

static vx_obj_t mod_re_split(size_t n_args, const vx_obj_t *args) {
    vx_obj_t new_args[3] = {re_compile_obj(args[0]), args[1], n_args > 2 ? args[2] : VX_OBJ_NEW_SMALL_INT(0)};
    return re_split(3, new_args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mod_re_split_obj, 2, 3, mod_re_split);

static const vx_rom_map_elem_t re_module_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_re)},
    {VX_ROM_QSTR(VX_QSTR_compile), VX_ROM_PTR(&mod_re_compile_obj)},
    {VX_ROM_QSTR(VX_QSTR_match), VX_ROM_PTR(&mod_re_match_obj)},
    {VX_ROM_QSTR(VX_QSTR_search), VX_ROM_PTR(&mod_re_search_obj)},
    {VX_ROM_QSTR(VX_QSTR_sub), VX_ROM_PTR(&mod_re_sub_obj)},
    {VX_ROM_QSTR(VX_QSTR_split), VX_ROM_PTR(&mod_re_split_obj)},
};
static VX_DEFINE_CONST_DICT(re_module_globals, re_module_globals_table);

extern const vx_obj_module_t re_module;
const vx_obj_module_t re_module = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&re_module_globals)};
VX_REGISTER_EXTENSIBLE_MODULE(VX_QSTR_re, re_module);
