// The methods of str, bytes and bytearray, in one shared table.
//
// Positions given to and returned by str methods count code points; the
// work itself is done on the UTF-8 bytes. Characters (strip's set, replace
// with an empty pattern) are whole code points for str and bytes for the
// byte types.
#include <cstring>

#include "py/objstr.h"
#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objseq.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Text of self: a str, bytes or bytearray.
static const byte *self_data(vx_obj_t self_in, size_t *len) {
    // Interned strings are tested first because they have no record to look at. They and the
    // str/bytes records go to vx_obj_str_data, and only a bytearray has to be read through the
    // buffer protocol.
    if (vx_obj_is_qstr(self_in) || !vx_obj_is_type(self_in, &vx_type_bytearray)) {
        return vx_obj_str_data(self_in, len);
    }
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(self_in, &bufinfo, VX_BUFFER_READ);
    *len = bufinfo.len;
    return static_cast<const byte *>(bufinfo.buf);
}

// Gives the type that results of a method should have. An interned string is answered directly as
// str, and any other object reports its own type, so a method called on a bytearray builds its
// pieces as bytearrays.
static const vx_obj_type_t *self_type(vx_obj_t self_in) {
    return vx_obj_is_qstr(self_in) ? &vx_type_str : vx_obj_get_type(self_in);
}

// The target type in the message is derived from the argument alone: a str is reported as not
// convertible to bytes, and anything else as not convertible to str. It does not return, so
// callers go on as if the argument were accepted.
VX_NORETURN static void bad_implicit_conversion(vx_obj_t arg) {
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
        (qstr)vx_obj_get_type(arg)->name, vx_obj_is_str(arg) ? VX_QSTR_bytes : VX_QSTR_str);
}

static bool is_byte_type(vx_obj_t o) {
    return vx_obj_is_type(o, &vx_type_bytes) || vx_obj_is_type(o, &vx_type_bytearray);
}

// A text argument: exactly the kind of self (bytes and bytearray count as one).
static const byte *arg_text(vx_obj_t self_in, vx_obj_t arg, size_t *len) {
    // A str self takes only a str. A byte self takes bytes or bytearray in either combination, so
    // a bytes method may be given a bytearray argument. Past this test self_data can read the
    // argument.
    if (vx_obj_is_str(self_in) ? !vx_obj_is_str(arg) : !is_byte_type(arg)) {
        bad_implicit_conversion(arg);
    }
    return self_data(arg, len);
}

// Copies a slice of text into a result of self's type. The splitting, stripping and partition
// methods all cut their pieces through here, which keeps the rule about result types in one place.
static vx_obj_t new_of(vx_obj_t self_in, const byte *data, size_t len) {
    return vx_obj_new_str_of_type(self_type(self_in), data, len);
}

static vx_obj_t new_empty(vx_obj_t self_in) {
    return new_of(self_in, nullptr, 0);
}

// The part [start, end) that optional start and end arguments select (code
// points for str, clamped like slice bounds); false when end is before start.
static bool text_range(vx_obj_t self_in, const byte *data, size_t len, size_t n_args, const vx_obj_t *args,
                       size_t first, const byte **start, const byte **end) {
    *start = data;
    *end = data + len;
    // Here first is the index in args of the optional start argument, and the end argument follows
    // it. Without a start there cannot be an end, so the whole text set above stands.
    if (n_args <= first) {
        return true;
    }
    bool is_str = vx_obj_is_str(self_in);
    // Bounds are resolved against the number of characters, not bytes, so that negative or too
    // large values are clamped in the unit the caller counts in.
    size_t clen = is_str ? utf8_charlen(data, len) : len;
    size_t s = vx_seq_bound_arg(args[first], clen, 0);
    size_t e = n_args > first + 1 ? vx_seq_bound_arg(args[first + 1], clen, clen) : clen;
    // Only a reversed range is refused. An empty one with s equal to e is still valid, and callers
    // can tell the two apart: 'abc'.count('', 2, 2) is 1 while 'abc'.count('', 2, 1) is 0.
    if (e < s) {
        return false;
    }
    // Equal counts mean that every character is one byte, so the bounds can be added directly.
    // Otherwise they are walked: in 'aéb' (4 bytes, 3 characters) the range 1 to 2 starts at byte
    // 1, and counting one character on from there ends it at byte 3.
    if (is_str && clen != len) {
        *start = vx_str_index_to_ptr(data, len, s);
        *end = vx_str_index_to_ptr(*start, data + len - *start, e - s);
    } else {
        *start = data + s;
        *end = data + e;
    }
    return true;
}

// A position as the caller counts it: code points for str.
static vx_obj_t position_of(vx_obj_t self_in, const byte *data, const byte *p) {
    // Counts from the beginning of the whole text, not from the start of the searched range, so
    // callers must pass the original data pointer. For 'éab'.find('b', 1) the match is at byte 3,
    // and the 3 bytes before it hold 2 characters, so the answer is 2.
    size_t n = vx_obj_is_str(self_in) ? utf8_charlen(data, p - data) : (size_t)(p - data);
    return VX_OBJ_NEW_SMALL_INT(n);
}

// ---- Searching ---------------------------------------------------------------------------

static vx_obj_t str_finder(size_t n_args, const vx_obj_t *args, int direction, bool is_index) {
    // Common body of find, rfind, index and rindex. The direction picks the first or last match,
    // and is_index decides whether a miss raises or gives -1.
    vx_obj_t self_in = args[0];
    size_t len;
    const byte *data = self_data(self_in, &len);
    // Declared outside the branch that fills it because needle may point at it until the search
    // below is done.
    byte single;
    const byte *needle;
    size_t needle_len;
    // The byte types also accept an integer, which is searched for as a one-byte needle:
    // b'abc'.find(98) looks for b'b'. For str an integer falls through to arg_text and raises
    // TypeError.
    if (!vx_obj_is_str(self_in) && vx_obj_is_int(args[1])) {
        vx_int_t v = vx_obj_get_int(args[1]);
        // The range must be checked before the cast to byte, which would otherwise wrap 256 to 0
        // and search for the wrong value.
        if (v < 0 || v > 255) {
            vx_raise_ValueError(VX_ERROR_TEXT("bytes value out of range"));
        }
        single = (byte)v;
        needle = &single;
        needle_len = 1;
    } else {
        needle = arg_text(self_in, args[1], &needle_len);
    }
    const byte *start, *end;
    // Stays null if the range is reversed, so that case and an unsuccessful search share the
    // handling of a miss below.
    const byte *p = nullptr;
    if (text_range(self_in, data, len, n_args, args, 2, &start, &end)) {
        p = find_subbytes(start, end - start, needle, needle_len, direction);
    }
    if (p == nullptr) {
        if (is_index) {
            vx_raise_ValueError(VX_ERROR_TEXT("substring not found"));
        }
        return VX_OBJ_NEW_SMALL_INT(-1);
    }
    return position_of(self_in, data, p);
}

static vx_obj_t str_find(size_t n_args, const vx_obj_t *args) {
    return str_finder(n_args, args, 1, false);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);

static vx_obj_t str_rfind(size_t n_args, const vx_obj_t *args) {
    return str_finder(n_args, args, -1, false);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);

static vx_obj_t str_index(size_t n_args, const vx_obj_t *args) {
    return str_finder(n_args, args, 1, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);

static vx_obj_t str_rindex(size_t n_args, const vx_obj_t *args) {
    return str_finder(n_args, args, -1, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);

// count(sub[, start[, end]]): non-overlapping occurrences from the left; an
// empty sub counts the positions, one more than the characters.
static vx_obj_t str_count(size_t n_args, const vx_obj_t *args) {
    vx_obj_t self_in = args[0];
    size_t len;
    const byte *data = self_data(self_in, &len);
    size_t needle_len;
    // Unlike the find family, this accepts no integer for the byte types; arg_text raises for one.
    const byte *needle = arg_text(self_in, args[1], &needle_len);
    const byte *start, *end;
    if (!text_range(self_in, data, len, n_args, args, 2, &start, &end)) {
        return VX_OBJ_NEW_SMALL_INT(0);
    }
    bool is_str = vx_obj_is_str(self_in);
    // This case has to leave before the loop, which advances by needle_len and would stay in place
    // for an empty needle. 'abc'.count('') gives 3 + 1 = 4, and an empty range gives 1.
    if (needle_len == 0) {
        size_t n = is_str ? utf8_charlen(start, end - start) : (size_t)(end - start);
        return VX_OBJ_NEW_SMALL_INT(n + 1);
    }
    size_t count = 0;
    for (const byte *p = start; p + needle_len <= end;) {
        const byte *found = find_subbytes(p, end - p, needle, needle_len, 1);
        if (found == nullptr) {
            break;
        }
        count++;
        // Continuing after the whole match keeps occurrences from overlapping: 'aaaa' holds 'aa'
        // twice, at 0 and 2, and the match at 1 is not counted.
        p = found + needle_len;
    }
    return VX_OBJ_NEW_SMALL_INT(count);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);

// startswith/endswith(prefix[, start[, end]]); prefix may be a tuple.
static vx_obj_t str_starts_ends(size_t n_args, const vx_obj_t *args, bool ends) {
    vx_obj_t self_in = args[0];
    size_t len;
    const byte *data = self_data(self_in, &len);
    const byte *start, *end;
    // The range is resolved before any prefix is looked at, so a reversed range gives False even
    // if the prefix has an unsuitable type.
    if (!text_range(self_in, data, len, n_args, args, 2, &start, &end)) {
        return vx_const_false;
    }
    size_t n_prefixes = 1;
    // A single prefix is treated as an array of one, so the loop below serves both forms. The
    // const_cast only fits the pointer type that vx_obj_get_array fills in; nothing is written
    // through it.
    vx_obj_t *prefixes = const_cast<vx_obj_t *>(&args[1]);
    if (vx_obj_is_type(args[1], &vx_type_tuple)) {
        vx_obj_get_array(args[1], &n_prefixes, &prefixes);
    }
    // An empty tuple runs no iteration and gives False. Types are checked as the loop reaches
    // them, so an unsuitable item after a matching one is not noticed.
    for (size_t i = 0; i < n_prefixes; i++) {
        size_t plen;
        const byte *p = arg_text(self_in, prefixes[i], &plen);
        // The length test must come first: it keeps end - plen from pointing before start and
        // memcmp from reading outside the selected range.
        if ((size_t)(end - start) >= plen && memcmp(ends ? end - plen : start, p, plen) == 0) {
            return vx_const_true;
        }
    }
    return vx_const_false;
}

static vx_obj_t str_startswith(size_t n_args, const vx_obj_t *args) {
    return str_starts_ends(n_args, args, false);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);

static vx_obj_t str_endswith(size_t n_args, const vx_obj_t *args) {
    return str_starts_ends(n_args, args, true);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);

// ---- Splitting and joining ---------------------------------------------------------------

static inline bool is_ws(byte c) {
    // The range from \t to \r covers \t, \n, \v, \f and \r. These are all ASCII, and bytes of
    // multi-byte UTF-8 characters are 0x80 or higher, so testing single bytes cannot cut a str
    // character apart.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Splits at runs of white space (split with no separator), from the left.
static vx_obj_t split_whitespace(vx_obj_t self_in, const byte *s, const byte *top, vx_int_t splits) {
    vx_obj_t res = vx_obj_new_list(0, nullptr);
    // Leading white space is dropped first, so it yields no empty piece and every turn of the loop
    // below begins at a word.
    while (s < top && is_ws(*s)) {
        s++;
    }
    // A negative splits never reaches 0 and so means no limit. With ' a b  c ' and a limit of 1
    // the loop takes 'a', skips the space and stops at 'b'.
    while (s < top && splits != 0) {
        const byte *start = s;
        while (s < top && !is_ws(*s)) {
            s++;
        }
        vx_obj_list_append(res, new_of(self_in, start, s - start));
        while (s < top && is_ws(*s)) {
            s++;
        }
        if (splits > 0) {
            splits--;
        }
    }
    // What the limit left over is added as one piece with its inner and trailing white space
    // intact, 'b  c ' in the example above. If the text is used up nothing is added, so empty or
    // blank text gives an empty list.
    if (s < top) {
        vx_obj_list_append(res, new_of(self_in, s, top - s));
    }
    return res;
}

static vx_obj_t split_impl(vx_obj_t self_in, vx_obj_t sep, vx_int_t splits) {
    size_t len;
    const byte *s = self_data(self_in, &len);
    const byte *top = s + len;
    if (sep == vx_const_none) {
        return split_whitespace(self_in, s, top, splits);
    }
    size_t sep_len;
    const byte *sep_str = arg_text(self_in, sep, &sep_len);
    // An empty separator would match without moving s forward, so an unlimited split would never
    // end.
    if (sep_len == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("empty separator"));
    }
    vx_obj_t res = vx_obj_new_list(0, nullptr);
    for (;;) {
        // Once the limit is used up the search is skipped and the rest becomes the last piece:
        // 'a,b,c' with a limit of 1 gives 'a' and 'b,c'. That last piece is added even if empty,
        // so ''.split(',') is [''] and 'a,' gives 'a' and ''.
        const byte *found = splits == 0 ? nullptr : find_subbytes(s, top - s, sep_str, sep_len, 1);
        if (found == nullptr) {
            vx_obj_list_append(res, new_of(self_in, s, top - s));
            break;
        }
        vx_obj_list_append(res, new_of(self_in, s, found - s));
        s = found + sep_len;
        if (splits > 0) {
            splits--;
        }
    }
    return res;
}

// split(sep=None, maxsplit=-1)
static vx_obj_t str_split(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sep, ARG_maxsplit };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sep, VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_maxsplit, VX_ARG_INT, {.u_int = -1}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // Self is left out of the parsing, hence the shifted count and pointer. The enum values index
    // args in the order of allowed_args, so both must be changed together.
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    return split_impl(pos_args[0], args[ARG_sep].u_obj, args[ARG_maxsplit].u_int);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(str_split_obj, 1, str_split);

// rsplit(sep, count): splits from the right; without a count, or with a
// negative one, it is split.
static vx_obj_t str_rsplit(size_t n_args, const vx_obj_t *args) {
    vx_obj_t self_in = args[0];
    // Only a given, non-negative count needs the search from the right further down; the other
    // calls are handed to split_impl with no limit.
    if (n_args < 3) {
        return split_impl(self_in, n_args == 2 ? args[1] : vx_const_none, -1);
    }
    vx_int_t splits = vx_obj_get_int(args[2]);
    if (splits < 0) {
        return split_impl(self_in, args[1], -1);
    }
    if (args[1] == vx_const_none) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("rsplit(None,n)"));
    }
    size_t len;
    const byte *s = self_data(self_in, &len);
    if (!vx_obj_is_str_or_bytes(args[1]) && !is_byte_type(args[1])) {
        bad_implicit_conversion(args[1]);
    }
    size_t sep_len;
    const byte *sep = self_data(args[1], &sep_len);
    if (sep_len == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("empty separator"));
    }
    // Pieces are found from the right and stored from the end of the list.
    vx_obj_t res = vx_obj_new_list(0, nullptr);
    const byte *top = s + len;
    while (splits > 0) {
        // Looks for the last separator in what is left, [s, top). For 'a,b,c' and a count of 1 it
        // finds the comma at 3, adds 'c' and moves top back to 3, so 'a,b' remains as the final
        // piece.
        const byte *found = find_subbytes(s, top - s, sep, sep_len, -1);
        if (found == nullptr) {
            break;
        }
        vx_obj_list_append(res, new_of(self_in, found + sep_len, top - found - sep_len));
        top = found;
        splits--;
    }
    // The leftmost remainder is always added, even if empty, so the list has one piece more than
    // the separators found. It has to go in before the reversal to end up first.
    vx_obj_list_append(res, new_of(self_in, s, top - s));
    vx_obj_t dest[2];
    // The pieces were appended from right to left, so the list is reversed in place, through its
    // own reverse method, to bring them into reading order.
    vx_load_method(res, VX_QSTR_reverse, dest);
    vx_call_method_n_kw(0, 0, dest);
    return res;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rsplit_obj, 1, 3, str_rsplit);

// splitlines(keepends=False): lines end at \n, \r or \r\n.
static vx_obj_t str_splitlines(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_keepends };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_keepends, VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    vx_obj_t self_in = pos_args[0];
    size_t len;
    const byte *s = self_data(self_in, &len);
    const byte *top = s + len;
    vx_obj_t res = vx_obj_new_list(0, nullptr);
    while (s < top) {
        const byte *start = s;
        while (s < top && *s != '\n' && *s != '\r') {
            s++;
        }
        // Remembers where the text of the line ends before s moves over the terminator; keepends
        // then chooses between the two positions.
        const byte *line_end = s;
        if (s < top) {
            // \r\n counts as one terminator, and the bounds test keeps s[1] from being read after
            // a final \r. In 'a\r\nb\n' the lines are 'a' and 'b': the loop ends when s reaches
            // top, so a closing terminator adds no empty line, while two in a row do give one
            // between them.
            s += (*s == '\r' && s + 1 < top && s[1] == '\n') ? 2 : 1;
        }
        const byte *stop = args[ARG_keepends].u_bool ? s : line_end;
        vx_obj_list_append(res, new_of(self_in, start, stop - start));
    }
    return res;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);

// join(iterable): the lengths are added up first and one buffer filled.
static vx_obj_t str_join(vx_obj_t self_in, vx_obj_t arg) {
    size_t sep_len;
    const byte *sep = self_data(self_in, &sep_len);
    bool is_str = vx_obj_is_str(self_in);
    size_t seq_len;
    vx_obj_t *seq_items;
    // The items are walked twice, and a general iterable may be used up by one pass, so anything
    // but a list or tuple is first gathered into a list.
    if (!vx_obj_is_type(arg, &vx_type_list) && !vx_obj_is_type(arg, &vx_type_tuple)) {
        arg = vx_obj_list_make_new(&vx_type_list, 1, 0, &arg);
    }
    vx_obj_get_array(arg, &seq_len, &seq_items);
    size_t required = 0;
    for (size_t i = 0; i < seq_len; i++) {
        // Every item is checked in this first pass, before the buffer is allocated, so the filling
        // loop can rely on the types.
        if (is_str ? !vx_obj_is_str(seq_items[i]) : !is_byte_type(seq_items[i])) {
            vx_raise_TypeError(VX_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t l;
        self_data(seq_items[i], &l);
        // The separator is counted before each item but the first. ','.join(['a', 'bc', 'd'])
        // needs 1 + 3 + 2 = 6 bytes.
        required += l + (i > 0 ? sep_len : 0);
    }
    if (seq_len == 1 && vx_obj_get_type(seq_items[0]) == vx_obj_get_type(self_in)) {
        return seq_items[0];
    }
    vstr_t vstr;
    // The buffer has exactly the length added up above, and the loop below must follow the same
    // rule for separators to fill it without running over. An empty sequence gives length 0 and an
    // empty result.
    vstr_init_len(&vstr, required);
    byte *data = reinterpret_cast<byte *>(vstr.buf);
    for (size_t i = 0; i < seq_len; i++) {
        if (i > 0) {
            memcpy(data, sep, sep_len);
            data += sep_len;
        }
        size_t l;
        const byte *s = self_data(seq_items[i], &l);
        memcpy(data, s, l);
        data += l;
    }
    // The result takes the type of the separator, not of the items, so bytes joining bytearrays
    // gives bytes.
    return vx_obj_new_str_type_from_vstr(self_type(self_in), &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

// partition(sep) / rpartition(sep) -> (before, sep, after)
static vx_obj_t str_partitioner(vx_obj_t self_in, vx_obj_t arg, int direction) {
    size_t len;
    const byte *s = self_data(self_in, &len);
    size_t sep_len;
    const byte *sep = arg_text(self_in, arg, &sep_len);
    if (sep_len == 0) {
        vx_raise_ValueError(VX_ERROR_TEXT("empty separator"));
    }
    vx_obj_t empty = new_empty(self_in);
    vx_obj_t result[3];
    const byte *found = find_subbytes(s, len, sep, sep_len, direction);
    if (found == nullptr) {
        // On a miss the whole text goes to the side where the search began: first for partition,
        // last for rpartition.
        bool front = direction > 0;
        result[0] = front ? self_in : empty;
        result[1] = empty;
        result[2] = front ? empty : self_in;
        // A bytearray can be changed later, so the tuple gets a copy of self instead of self; str
        // and bytes can be shared.
        if (vx_obj_is_type(self_in, &vx_type_bytearray)) {
            result[front ? 0 : 2] = new_of(self_in, s, len);
        }
    } else {
        // For 'a=b=c' partition finds offset 1 and gives 'a', '=', 'b=c', the last with 5 - 1 - 1
        // = 3 bytes. rpartition finds offset 3 and gives 'a=b', '=', 'c'.
        result[0] = new_of(self_in, s, found - s);
        // The separator object itself is reused unless a bytearray is involved. A bytearray
        // argument could change later, and a bytearray self needs the piece in its own type, so
        // both cases make a new object of self's type.
        result[1] = vx_obj_is_type(arg, &vx_type_bytearray) || vx_obj_is_type(self_in, &vx_type_bytearray)
            ? new_of(self_in, sep, sep_len) : arg;
        result[2] = new_of(self_in, found + sep_len, s + len - found - sep_len);
    }
    return vx_obj_new_tuple(3, result);
}

static vx_obj_t str_partition(vx_obj_t self_in, vx_obj_t arg) {
    return str_partitioner(self_in, arg, 1);
}
static VX_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);

static vx_obj_t str_rpartition(vx_obj_t self_in, vx_obj_t arg) {
    return str_partitioner(self_in, arg, -1);
}
static VX_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);

// ---- Stripping ---------------------------------------------------------------------------

// Whether the character at s (a whole code point for str) is in the set.
static bool char_in_set(const byte *s, size_t clen, const byte *set, size_t set_len) {
    // A one-byte character needs only a byte search. A longer one is searched for as a byte
    // sequence, which cannot match across two characters of the set because UTF-8 lead and
    // continuation bytes differ. An empty set matches nothing.
    if (clen == 1) {
        return memchr(set, *s, set_len) != nullptr;
    }
    return find_subbytes(set, set_len, s, clen, 1) != nullptr;
}

static inline size_t char_len_at(bool is_str, const byte *s) {
    return is_str ? (size_t)(utf8_next_char(s) - s) : 1;
}

// strip/lstrip/rstrip([chars]): type 0 both ends, 1 left, 2 right. The set is
// compared character by character; nothing stripped returns self.
static vx_obj_t str_uni_strip(int type, size_t n_args, const vx_obj_t *args) {
    static const byte whitespace[] = " \t\n\r\v\f";
    vx_obj_t self_in = args[0];
    const byte *chars = whitespace;
    // The terminating zero of the literal is left out, otherwise zero bytes would be stripped as
    // white space.
    size_t chars_len = sizeof(whitespace) - 1;
    // None is treated like a missing argument, so strip(None) removes white space.
    if (n_args > 1 && args[1] != vx_const_none) {
        chars = arg_text(self_in, args[1], &chars_len);
    }
    bool is_str = vx_obj_is_str(self_in);
    size_t len;
    const byte *data = self_data(self_in, &len);
    const byte *start = data;
    const byte *stop = data + len;
    if (type != 2) {
        while (start < stop) {
            size_t cl = char_len_at(is_str, start);
            if (!char_in_set(start, cl, chars, chars_len)) {
                break;
            }
            start += cl;
        }
    }
    // Works on what the left pass kept. If that pass consumed everything, start equals stop, this
    // loop does not run and the result is empty.
    if (type != 1) {
        while (stop > start) {
            const byte *p = stop - 1;
            if (is_str) {
                // For str, steps back over continuation bytes to the lead byte so that a whole
                // character is compared. 'éaé'.strip('é') has 5 bytes: start moves to 2, then p
                // goes from 4 to 3 and stop becomes 3, leaving 'a'.
                while (p > start && UTF8_IS_CONT(*p)) {
                    p--;
                }
            }
            if (!char_in_set(p, stop - p, chars, chars_len)) {
                break;
            }
            stop = p;
        }
    }
    // Immutable text that lost nothing can be returned as it is. A bytearray always gets a new
    // object, so changing the result does not change self.
    if (start == data && stop == data + len && !vx_obj_is_type(self_in, &vx_type_bytearray)) {
        return self_in;
    }
    return new_of(self_in, start, stop - start);
}

static vx_obj_t str_strip(size_t n_args, const vx_obj_t *args) {
    return str_uni_strip(0, n_args, args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);

static vx_obj_t str_lstrip(size_t n_args, const vx_obj_t *args) {
    return str_uni_strip(1, n_args, args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);

static vx_obj_t str_rstrip(size_t n_args, const vx_obj_t *args) {
    return str_uni_strip(2, n_args, args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);

// ---- Replacing and padding ------------------------------------------------------------------

// replace(old, new[, count]): two passes, the first sizing the result. An
// empty old inserts new before every character and at the end.
static vx_obj_t str_replace(size_t n_args, const vx_obj_t *args) {
    vx_obj_t self_in = args[0];
    vx_int_t max_rep = -1;
    if (n_args == 4) {
        max_rep = vx_obj_get_int(args[3]);
        if (max_rep == 0) {
            return self_in;
        }
        // All negative counts mean no limit and are folded into the one value -1, which the test
        // in the loop below recognizes by its sign.
        if (max_rep < 0) {
            max_rep = -1;
        }
    }
    size_t old_len, new_len, len;
    const byte *old = arg_text(self_in, args[1], &old_len);
    const byte *rep = arg_text(self_in, args[2], &new_len);
    const byte *data = self_data(self_in, &len);
    if (len < old_len) {
        return self_in;
    }
    bool is_str = vx_obj_is_str(self_in);
    byte *out = nullptr;
    vstr_t vstr;
    size_t replaced = 0;
    // Both passes run the same loop. While out is null it only adds up lengths; the second time it
    // also copies. Each addition to out_len must therefore match the bytes copied, or the second
    // pass would overrun the buffer or leave part of it unset.
    for (int pass = 0; pass < 2; pass++) {
        size_t out_len = 0;
        size_t n = 0;
        const byte *s = data;
        const byte *top = data + len;
        for (;;) {
            const byte *found;
            // The limit is tested before looking for a match, so the text after the last allowed
            // replacement is left to the tail copy.
            if (max_rep >= 0 && n >= (size_t)max_rep) {
                found = nullptr;
            } else if (old_len == 0) {
                // An empty pattern matches wherever s stands, including at top, which gives the
                // insertion after the last character.
                found = s <= top ? s : nullptr;
            } else {
                found = find_subbytes(s, top - s, old, old_len, 1);
            }
            if (found == nullptr) {
                break;
            }
            if (out != nullptr) {
                memcpy(out + out_len, s, found - s);
                memcpy(out + out_len + (found - s), rep, new_len);
            }
            // For 'a.b.c' with '.' replaced by '--' the two matches add 1 + 2 each and the tail
            // adds 1, so the first pass finds a length of 7.
            out_len += (found - s) + new_len;
            n++;
            if (old_len == 0) {
                // Copy one whole character after each inserted piece.
                if (found >= top) {
                    // Moving s past top marks the text as finished, so the tail step is skipped.
                    // 'ab' with '-' for the empty pattern becomes '-a', '-b' and a last '-'. With
                    // a count of 1 this point is not reached, and the tail 'b' completes '-ab'.
                    s = top + 1;
                    break;
                }
                size_t cl = char_len_at(is_str, found);
                if (out != nullptr) {
                    memcpy(out + out_len, found, cl);
                }
                out_len += cl;
                s = found + cl;
            } else {
                // The search resumes after the replaced part of the source, so matches do not
                // overlap and inserted text is never searched again.
                s = found + old_len;
            }
        }
        if (s <= top) {
            if (out != nullptr) {
                memcpy(out + out_len, s, top - s);
            }
            out_len += top - s;
        }
        if (pass == 0) {
            replaced = n;
            if (replaced == 0) {
                return self_in;
            }
            // The first pass has fixed the exact size. Setting out here is what turns the next
            // pass into the copying one.
            vstr_init_len(&vstr, out_len);
            out = reinterpret_cast<byte *>(vstr.buf);
        }
    }
    return vx_obj_new_str_type_from_vstr(self_type(self_in), &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

// center(width): spaces around, the extra one on the right.
static vx_obj_t str_center(vx_obj_t self_in, vx_obj_t width_in) {
    size_t len;
    const byte *data = self_data(self_in, &len);
    size_t clen = vx_obj_is_str(self_in) ? utf8_charlen(data, len) : len;
    vx_int_t width = vx_obj_get_int(width_in);
    // The sign is tested before the cast, since a negative width would become a huge size_t and
    // pass as wider than the text.
    if (width <= 0 || (size_t)width <= clen) {
        return self_in;
    }
    // Padding is worked out in characters but each space is one byte, so it can be added to the
    // byte length. 'é' in width 4 has 1 character and 2 bytes: pad is 3, one space goes left, two
    // go right, and the buffer holds 5 bytes.
    size_t pad = width - clen;
    size_t left = pad / 2;
    vstr_t vstr;
    vstr_init_len(&vstr, len + pad);
    memset(vstr.buf, ' ', left);
    memcpy(vstr.buf + left, data, len);
    memset(vstr.buf + left + len, ' ', pad - left);
    return vx_obj_new_str_type_from_vstr(self_type(self_in), &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);

// ---- Case and classes ---------------------------------------------------------------------

static vx_obj_t str_caseconv(unichar (*op)(unichar), vx_obj_t self_in) {
    size_t len;
    const byte *data = self_data(self_in, &len);
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    for (size_t i = 0; i < len; i++) {
        // Each byte is converted on its own, so the result has the length of the input. The op
        // sees the bytes of a multi-byte character one at a time and has to leave them unchanged
        // for str text to remain valid UTF-8.
        vstr.buf[i] = (char)op(data[i]);
    }
    return vx_obj_new_str_type_from_vstr(self_type(self_in), &vstr);
}

static vx_obj_t str_lower(vx_obj_t self_in) {
    return str_caseconv(unichar_tolower, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);

static vx_obj_t str_upper(vx_obj_t self_in) {
    return str_caseconv(unichar_toupper, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);

// True for non-empty text whose every byte is in the class.
static vx_obj_t str_uni_istype(bool (*f)(unichar), vx_obj_t self_in) {
    size_t len;
    const byte *data = self_data(self_in, &len);
    // Without this test empty text would pass the loop untouched and count as True.
    if (len == 0) {
        return vx_const_false;
    }
    for (size_t i = 0; i < len; i++) {
        if (!f(data[i])) {
            return vx_const_false;
        }
    }
    return vx_const_true;
}

// True when there is a letter and every letter has the case; others ignored.
static vx_obj_t str_uni_iscase(bool (*f)(unichar), vx_obj_t self_in) {
    size_t len;
    const byte *data = self_data(self_in, &len);
    bool seen = false;
    for (size_t i = 0; i < len; i++) {
        // Non-letters neither fail the test nor satisfy it: 'a1'.islower() is True, '12'.islower()
        // is False because seen stays false, and 'aB'.islower() stops at 'B'.
        if (unichar_isalpha(data[i])) {
            if (!f(data[i])) {
                return vx_const_false;
            }
            seen = true;
        }
    }
    return vx_obj_new_bool(seen);
}

static vx_obj_t str_isspace(vx_obj_t self_in) {
    return str_uni_istype(unichar_isspace, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);

static vx_obj_t str_isalpha(vx_obj_t self_in) {
    return str_uni_istype(unichar_isalpha, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);

static vx_obj_t str_isdigit(vx_obj_t self_in) {
    return str_uni_istype(unichar_isdigit, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);

static vx_obj_t str_isupper(vx_obj_t self_in) {
    return str_uni_iscase(unichar_isupper, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);

static vx_obj_t str_islower(vx_obj_t self_in) {
    return str_uni_iscase(unichar_islower, self_in);
}
static VX_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);

// ---- Encodings and hex ----------------------------------------------------------------------

// encode(encoding='utf-8', errors) -> bytes
static vx_obj_t str_encode(size_t n_args, const vx_obj_t *args) {
    // The work is done by the bytes constructor, called as if with (self, encoding, errors). The
    // encoding is always filled in, so the constructor gets one even for a plain encode().
    vx_obj_t new_args[3] = {args[0], n_args > 1 ? args[1] : VX_OBJ_NEW_QSTR(VX_QSTR_utf_hyphen_8),
        n_args > 2 ? args[2] : vx_const_none};
    // The third argument is counted only if the caller gave errors, so the None placed in the
    // array is not passed on.
    return vx_obj_bytes_make_new(&vx_type_bytes, n_args > 2 ? 3 : 2, 0, new_args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, str_encode);

// decode(encoding='utf-8', errors) -> str
static vx_obj_t bytes_decode(size_t n_args, const vx_obj_t *args) {
    // The mirror image of str_encode: the str constructor receives the bytes with an explicit
    // encoding, and errors only if given.
    vx_obj_t new_args[3] = {args[0], n_args > 1 ? args[1] : VX_OBJ_NEW_QSTR(VX_QSTR_utf_hyphen_8),
        n_args > 2 ? args[2] : vx_const_none};
    return vx_obj_str_make_new(&vx_type_str, n_args > 2 ? 3 : 2, 0, new_args);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, bytes_decode);

vx_obj_t vx_obj_bytes_hex(size_t n_args, const vx_obj_t *args, const vx_obj_type_t *type) {
    // The separator's text is read as a string record's: anything else is refused first.
    if (n_args > 1 && !vx_obj_is_str_or_bytes(args[1])) {
        vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
            (qstr)vx_obj_get_type(args[1])->name, VX_QSTR_str);
    }
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(args[0], &bufinfo, VX_BUFFER_READ);
    size_t len = bufinfo.len;
    // Empty input leaves early because len - 1 in the size computation below would wrap around
    // when a separator is given.
    if (len == 0) {
        return vx_obj_new_str_of_type(type, nullptr, 0);
    }
    char sep = 0;
    if (n_args > 1) {
        size_t sep_len;
        const char *sep_data = vx_obj_str_get_data(args[1], &sep_len);
        // An empty separator leaves sep at 0, which the code below takes to mean that there is
        // none.
        if (sep_len > 0) {
            sep = sep_data[0];
        }
    }
    vstr_t vstr;
    // Two digits for each byte and one separator between neighbours: 3 bytes with ':' take 6 + 2 =
    // 8 characters. The loop must write exactly this many.
    vstr_init_len(&vstr, len * 2 + (sep ? len - 1 : 0));
    static const char digits[] = "0123456789abcdef";
    char *out = vstr.buf;
    const byte *in = static_cast<const byte *>(bufinfo.buf);
    // The high half of the byte is written first: 0xab gives 0xab >> 4 = 10, 'a', then 0xab & 15 =
    // 11, 'b'.
    for (size_t i = 0; i < len; i++) {
        if (i > 0 && sep) {
            *out++ = sep;
        }
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 15];
    }
    return vx_obj_new_str_type_from_vstr(type, &vstr);
}

static vx_obj_t bytes_hex(size_t n_args, const vx_obj_t *args) {
    return vx_obj_bytes_hex(n_args, args, &vx_type_str);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex);

// fromhex(s) as a class method: pairs of hex digits, white space between
// pairs ignored.
vx_obj_t vx_obj_bytes_fromhex(vx_obj_t type_in, vx_obj_t data) {
    vx_buffer_info_t bufinfo;
    vx_get_buffer_raise(data, &bufinfo, VX_BUFFER_READ);
    const byte *in = static_cast<const byte *>(bufinfo.buf);
    const byte *top = in + bufinfo.len;
    vstr_t vstr;
    // Two input characters give at most one byte and white space only lowers the number, so this
    // room is enough for the whole result.
    vstr_init(&vstr, bufinfo.len / 2 + 1);
    while (in < top) {
        if (is_ws(*in)) {
            in++;
            continue;
        }
        // The length is tested first so that in[1] is not read past the end; a lone last digit is
        // therefore an error. White space inside a pair is one too: in '1 2' the digit 1 is
        // followed by a space, not a digit.
        if (top - in < 2 || !unichar_isxdigit(in[0]) || !unichar_isxdigit(in[1])) {
            vx_raise_ValueError(VX_ERROR_TEXT("non-hex digit"));
        }
        // Combines the pair with the first digit as the high half: '4f' gives (4 << 4) | 15 = 79.
        vstr_add_byte(&vstr, (byte)((unichar_xdigit_value(in[0]) << 4) | unichar_xdigit_value(in[1])));
        in += 2;
    }
    const vx_obj_type_t *type = VX_OBJ_TO_PTR<vx_obj_type_t>(type_in);
    // Only bytearray itself produces a bytearray; any other class the method is called on gives
    // plain bytes.
    if (type != &vx_type_bytearray) {
        type = &vx_type_bytes;
    }
    return vx_obj_new_str_type_from_vstr(type, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, vx_obj_bytes_fromhex);
// The classmethod wrapper makes the function receive the class as its first argument, which is the
// type_in it uses to choose the result type.
static const vx_obj_static_class_method_t bytes_fromhex_obj = {{&vx_type_classmethod},
    VX_OBJ_FROM_PTR(&bytes_fromhex_fun_obj)};

static VX_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, vx_obj_str_format);

// ---- The shared table ------------------------------------------------------------------------

// bytearray sees all but the last entry, bytes starts after append, extend
// (the array part), str after hex, fromhex, decode.
static const vx_rom_map_elem_t str_locals_table[] = {
    {VX_ROM_QSTR(VX_QSTR_append), VX_ROM_PTR(&vx_obj_array_append_obj)},
    {VX_ROM_QSTR(VX_QSTR_extend), VX_ROM_PTR(&vx_obj_array_extend_obj)},
    {VX_ROM_QSTR(VX_QSTR_hex), VX_ROM_PTR(&bytes_hex_obj)},
    {VX_ROM_QSTR(VX_QSTR_fromhex), VX_ROM_PTR(&bytes_fromhex_obj)},
    {VX_ROM_QSTR(VX_QSTR_decode), VX_ROM_PTR(&bytes_decode_obj)},
    {VX_ROM_QSTR(VX_QSTR_find), VX_ROM_PTR(&str_find_obj)},
    {VX_ROM_QSTR(VX_QSTR_rfind), VX_ROM_PTR(&str_rfind_obj)},
    {VX_ROM_QSTR(VX_QSTR_index), VX_ROM_PTR(&str_index_obj)},
    {VX_ROM_QSTR(VX_QSTR_rindex), VX_ROM_PTR(&str_rindex_obj)},
    {VX_ROM_QSTR(VX_QSTR_join), VX_ROM_PTR(&str_join_obj)},
    {VX_ROM_QSTR(VX_QSTR_split), VX_ROM_PTR(&str_split_obj)},
    {VX_ROM_QSTR(VX_QSTR_splitlines), VX_ROM_PTR(&str_splitlines_obj)},
    {VX_ROM_QSTR(VX_QSTR_rsplit), VX_ROM_PTR(&str_rsplit_obj)},
    {VX_ROM_QSTR(VX_QSTR_startswith), VX_ROM_PTR(&str_startswith_obj)},
    {VX_ROM_QSTR(VX_QSTR_endswith), VX_ROM_PTR(&str_endswith_obj)},
    {VX_ROM_QSTR(VX_QSTR_strip), VX_ROM_PTR(&str_strip_obj)},
    {VX_ROM_QSTR(VX_QSTR_lstrip), VX_ROM_PTR(&str_lstrip_obj)},
    {VX_ROM_QSTR(VX_QSTR_rstrip), VX_ROM_PTR(&str_rstrip_obj)},
    {VX_ROM_QSTR(VX_QSTR_format), VX_ROM_PTR(&str_format_obj)},
    {VX_ROM_QSTR(VX_QSTR_replace), VX_ROM_PTR(&str_replace_obj)},
    {VX_ROM_QSTR(VX_QSTR_count), VX_ROM_PTR(&str_count_obj)},
    {VX_ROM_QSTR(VX_QSTR_partition), VX_ROM_PTR(&str_partition_obj)},
    {VX_ROM_QSTR(VX_QSTR_rpartition), VX_ROM_PTR(&str_rpartition_obj)},
    {VX_ROM_QSTR(VX_QSTR_center), VX_ROM_PTR(&str_center_obj)},
    {VX_ROM_QSTR(VX_QSTR_lower), VX_ROM_PTR(&str_lower_obj)},
    {VX_ROM_QSTR(VX_QSTR_upper), VX_ROM_PTR(&str_upper_obj)},
    {VX_ROM_QSTR(VX_QSTR_isspace), VX_ROM_PTR(&str_isspace_obj)},
    {VX_ROM_QSTR(VX_QSTR_isalpha), VX_ROM_PTR(&str_isalpha_obj)},
    {VX_ROM_QSTR(VX_QSTR_isdigit), VX_ROM_PTR(&str_isdigit_obj)},
    {VX_ROM_QSTR(VX_QSTR_isupper), VX_ROM_PTR(&str_isupper_obj)},
    {VX_ROM_QSTR(VX_QSTR_islower), VX_ROM_PTR(&str_islower_obj)},
    {VX_ROM_QSTR(VX_QSTR_encode), VX_ROM_PTR(&str_encode_obj)},
};
static constexpr size_t TABLE_LEN = VX_ARRAY_SIZE(str_locals_table);

// A fixed dictionary over entries [first, last) of the shared table.
#define STR_TABLE_DICT(name, first, last)                                                      \
    const vx_obj_dict_t name = {{&vx_type_dict}, {1, 1, 1, (last) - (first), (last) - (first), \
        const_cast<vx_map_elem_t *>(reinterpret_cast<const vx_map_elem_t *>(str_locals_table + (first)))}}
// The bounds in these three lines are positions in the shared table, so adding, removing or moving
// an entry near a boundary means adjusting them. Leaving out the last entry hides encode from the
// byte types.
STR_TABLE_DICT(vx_obj_bytearray_locals_dict, 0, TABLE_LEN - 1);
// Starts at hex, entry 2, which hides the two methods that modify the object.
STR_TABLE_DICT(vx_obj_bytes_locals_dict, 2, TABLE_LEN - 1);
// Starts at find, entry 5, and is the only range that runs to the end of the table, so encode must
// stay the last entry.
STR_TABLE_DICT(vx_obj_str_locals_dict, 5, TABLE_LEN);
