// The builtins module: the functions and types every program sees.
#include <cmath>
#include <cstring>

#include "py/builtin.h"
#include "py/argcheck.h"
#include "py/moderrno.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vxhal.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// A text argument: a str (interned or not), else the type error naming it.
static vx_obj_t text_arg(vx_obj_t o, qstr name) {
    // An interned str is encoded in the object word itself, so this test has to come before the
    // validation by type, which is left to deal with other objects.
    if (vx_obj_is_str(o)) {
        return o;
    }
    return vx_arg_validate_type(o, &vx_type_str, name);
}

// open() in a build without a filesystem: every file is missing. The
// virtual filesystem's open replaces it.
static vx_obj_t builtin_open_without_filesystem(size_t n_args, const vx_obj_t *args, vx_map_t *kw_args) {
    // The arguments are not looked at, so a call fails the same way whatever name or mode it
    // passes.
    vx_raise_OSError(VX_ENOENT);
}
// Weak linkage lets a strong definition of the same symbol win at link time, so the builtins table
// below can point here in either build. The signature takes 0 to 0xffff positional arguments plus
// keywords, which lets a call reach the function and get the OSError instead of an argument count
// error.
extern const vx_obj_fun_builtin_var_t vx_builtin_open_obj __attribute__((weak)) = {
    {&vx_type_fun_builtin_var}, VX_OBJ_FUN_MAKE_SIG(0, 0xffff, true), {.kw = builtin_open_without_filesystem}};

static vx_obj_t vx_builtin_next(vx_obj_t o) {
    // The end of an iterator can show up in two ways here: as an exception that passes straight
    // through, or as the sentinel, which is turned into an exception below.
    vx_obj_t ret = vx_iternext_allow_raise(o);
    if (ret == VX_OBJ_STOP_ITERATION) {
        // The sentinel carries no value, so the StopIteration argument is picked up from the
        // thread state. It has to be read before other iteration code runs and replaces it.
        vx_raise_StopIteration(VX_STATE_THREAD(stop_iteration_arg));
    }
    return ret;
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_next_obj, vx_builtin_next);

static vx_obj_t vx_builtin___build_class__(size_t n_args, const vx_obj_t *args) {
    return vx_obj_build_class(n_args, args);
}
VX_DEFINE_CONST_FUN_OBJ_VAR(vx_builtin___build_class___obj, 2, vx_builtin___build_class__);

VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin___import___obj, 1, 5, vx_builtin___import___default);

// __repl_print__(value): the REPL's echo; the value is kept as the builtin _.
static vx_obj_t vx_builtin___repl_print__(vx_obj_t o) {
    // None is neither echoed nor stored, so _ keeps the last real result after a statement such as
    // a call to print.
    if (o != vx_const_none) {
        vx_obj_print_helper(&vx_sys_stdout_print, o, PRINT_REPR);
        vx_print_str(&vx_sys_stdout_print, "\n");
        // The builtins table further down is constant data and cannot take a new name, so _ goes
        // into the override dict, which is created when the first value is echoed.
        vx_obj_dict_t *override = VX_STATE_VM(vx_module_builtins_override_dict);
        if (override == nullptr) {
            override = VX_OBJ_TO_PTR<vx_obj_dict_t>(vx_obj_new_dict(1));
            VX_STATE_VM(vx_module_builtins_override_dict) = override;
        }
        // The store comes after the printing: if the value's repr raises, _ still holds the
        // previous result.
        vx_obj_dict_store(VX_OBJ_FROM_PTR(override), VX_OBJ_NEW_QSTR(VX_QSTR__), o);
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin___repl_print___obj, vx_builtin___repl_print__);

// ---- Output and input --------------------------------------------------------------------

// print(*objects, sep=' ', end='\n', flush=False, file=sys.stdout)
static vx_obj_t vx_builtin_print(size_t n_args, const vx_obj_t *pos_args, vx_map_t *kw_args) {
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_sep, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR__space_)}},
        {VX_QSTR_end, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = VX_ROM_QSTR(VX_QSTR__newline_)}},
        {VX_QSTR_flush, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = false}},
        {VX_QSTR_file, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = VX_OBJ_NULL}},
    };
    vx_arg_val_t args[VX_ARRAY_SIZE(allowed_args)];
    // The positional count is passed as 0 because the positional arguments are the objects to
    // print. The parser sees just the keywords, and pos_args is walked separately below.
    vx_arg_parse_all(0, nullptr, kw_args, VX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // These values serve sep=None and end=None. When the keyword is left out, the parsed default
    // is an interned string, which takes the same route as a str given by the caller and
    // overwrites both pointer and length.
    size_t sep_len = 1, end_len = 1;
    const char *sep_data = " ";
    const char *end_data = "\n";
    if (args[ARG_sep].u_obj != vx_const_none) {
        sep_data = vx_obj_str_get_data(text_arg(args[ARG_sep].u_obj, VX_QSTR_sep), &sep_len);
    }
    if (args[ARG_end].u_obj != vx_const_none) {
        end_data = vx_obj_str_get_data(text_arg(args[ARG_end].u_obj, VX_QSTR_end), &end_len);
    }
    // A null file means the keyword was not given, and output then goes to the console printer.
    // The stream printer is built either way but is used just for a given file.
    vx_obj_t file = args[ARG_file].u_obj;
    // Any stream that can be written takes the text (else OSError "stream
    // operation not supported").
    vx_print_t stream_print = {reinterpret_cast<void *>(file), vx_stream_write_adaptor};
    const vx_print_t *print = &vx_sys_stdout_print;
    if (file != VX_OBJ_NULL) {
        // The stream is checked before the first write, so an object that cannot be written to
        // raises without part of the text having been sent.
        vx_get_stream_raise(file, VX_STREAM_OP_WRITE);
        print = &stream_print;
    }
    // The separator is written ahead of every object but the first, so print(1, 2) gives 1, space,
    // 2 and then the end text, while print() writes the end text alone.
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            print->print_strn(print->data, sep_data, sep_len);
        }
        vx_obj_print_helper(print, pos_args[i], PRINT_STR);
    }
    print->print_strn(print->data, end_data, end_len);
    // Flushing concerns an explicit file; with the default console, flush=True has no further
    // effect. A stream without an ioctl is passed over silently, and errcode is read after a
    // reported failure and at no other time, since nothing sets it before the call.
    if (args[ARG_flush].u_bool && file != VX_OBJ_NULL) {
        const vx_stream_p_t *stream_p = vx_get_stream(file);
        int errcode;
        if (stream_p->ioctl != nullptr && stream_p->ioctl(file, VX_STREAM_FLUSH, 0, &errcode) == VX_STREAM_ERROR) {
            vx_raise_OSError(errcode);
        }
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_print_obj, 0, vx_builtin_print);

// The console's line editor, when the firmware links it in: 0 for a line,
// 3 for Ctrl-C, 4 for Ctrl-D on an empty line.
__attribute__((weak)) int readline(vstr_t *line, const char *prompt);

// A line read byte by byte from the console, for builds without the editor.
static int read_raw_line(vstr_t *line) {
    // The order of the tests matters: control bytes are dealt with before the byte is stored. A
    // negative result ends the read even when text has been collected, whereas byte 4 does so on
    // an empty line and is otherwise stored like an ordinary character.
    for (;;) {
        int c = vx_hal_stdin_rx_chr();
        if (c < 0 || (c == 4 && line->len == 0)) {
            return 4;
        }
        if (c == 3) {
            return 3;
        }
        // The terminator is not stored, so an empty line gives an empty string and code 0, which
        // the caller can tell apart from the end of input.
        if (c == '\r' || c == '\n') {
            return 0;
        }
        vstr_add_byte(line, (byte)c);
    }
}

static vx_obj_t vx_builtin_input(size_t n_args, const vx_obj_t *args) {
    // The prompt is printed here in its str form, so it may be an object of another type. The line
    // editor is then given an empty prompt, which keeps the text from appearing twice.
    if (n_args == 1) {
        vx_obj_print_helper(&vx_sys_stdout_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    // An undefined weak function has a null address, so this comparison tells whether the editor
    // was linked in and keeps the call from jumping to null. Both readers share the same return
    // codes, which lets the checks below serve either.
    int ret = readline != nullptr ? readline(&line, "") : read_raw_line(&line);
    if (ret == 3) {
        vx_raise_msg(&vx_type_KeyboardInterrupt, nullptr);
    }
    // Code 4 raises just when nothing was read. If the raw reader gets "ab" and then a negative
    // result, it also returns 4, but the length is 2 and "ab" is returned as the line.
    if (ret == 4 && line.len == 0) {
        vx_raise_msg(&vx_type_EOFError, nullptr);
    }
    return vx_obj_new_str_from_vstr(&line);
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_input_obj, 0, 1, vx_builtin_input);

// ---- help -------------------------------------------------------------------------------

static void help_print_entries(const vx_map_t *map) {
    const vx_print_t *print = &vx_sys_stdout_print;
    // An ordered map keeps its entries packed in the first used slots, so the scan can stop there.
    // A hashed map spreads them over the whole table and has to be scanned up to alloc.
    size_t top = map->is_ordered ? map->used : map->alloc;
    for (size_t i = 0; i < top; i++) {
        vx_obj_t key = map->table[i].key;
        // A null key marks a slot that was never filled and the sentinel one whose entry was
        // deleted; neither is an object that can be printed.
        if (key == VX_OBJ_NULL || key == VX_OBJ_SENTINEL) {
            continue;
        }
        vx_print_str(print, "  ");
        vx_obj_print_helper(print, key, PRINT_STR);
        vx_print_str(print, " -- ");
        vx_obj_print_helper(print, map->table[i].value, PRINT_STR);
        vx_print_str(print, "\n");
    }
}

// help(), help('modules') and help(obj).
static vx_obj_t vx_builtin_help(size_t n_args, const vx_obj_t *args) {
    const vx_print_t *print = &vx_sys_stdout_print;
    if (n_args == 0) {
        vx_cprintf(print, VX_ERROR_TEXT("Welcome to Halvane Velorin %s!\n\nVisit velorin.halvane.dev for more "
                                        "information.\n\nTo list built-in modules type `help(\"modules\")`.\n"),
            VX_FIRMWARE_VERSION);
        return vx_const_none;
    }
    vx_obj_t obj = args[0];
    // Comparing interned ids avoids a text comparison. Other strings fall through and are
    // described like ordinary objects, so help('abc') reports on the str type.
    if (vx_obj_is_str(obj) && vx_obj_str_get_qstr(obj) == VX_QSTR_modules) {
        vx_obj_t names = vx_builtin_module_names();
        vx_obj_list_sort_in_place(names, VX_OBJ_NULL, false);
        vx_obj_list_t *list = VX_OBJ_TO_PTR<vx_obj_list_t>(names);
        size_t n = list->len;
        // The row count is n / 4 rounded up, and names run down the columns. With 10 names there
        // are 3 rows: row 0 shows items 0, 3, 6 and 9, row 1 shows 1, 4 and 7, and row 2 shows 2,
        // 5 and 8.
        size_t rows = (n + 3) / 4;
        for (size_t r = 0; r < rows; r++) {
            size_t col = 0;
            for (size_t c = 0; c < 4; c++) {
                size_t i = r + c * rows;
                // The index grows with the column, so once one column is past the end, the later
                // columns of this row are too.
                if (i >= n) {
                    break;
                }
                if (c > 0) {
                    // Pad to the next multiple of 18 characters, at least one space.
                    size_t next = (col / 18 + 1) * 18;
                    // The target is strictly greater than col, so the loop writes at least one
                    // space. A name ending at column 5 gets 13 spaces to reach 18; one ending at
                    // exactly 18 gets another 18 to reach 36.
                    do {
                        vx_print_str(print, " ");
                        col++;
                    } while (col < next);
                }
                size_t len;
                const char *name = vx_obj_str_get_data(list->items[i], &len);
                print->print_strn(print->data, name, len);
                // The column advances by the length in bytes, which matches the printed width for
                // ASCII names.
                col += len;
            }
            vx_print_str(print, "\n");
        }
        vx_cprintf(print, VX_ERROR_TEXT("Plus any modules on the filesystem\n"));
        return vx_const_none;
    }
    vx_print_str(print, "object ");
    vx_obj_print_helper(print, obj, PRINT_STR);
    vx_printf(print, " is of type %q\n", (qstr)vx_obj_get_type(obj)->name);
    // A module lists its own globals and stops here; without the early return its type's members
    // would follow.
    if (vx_obj_is_type(obj, &vx_type_module)) {
        help_print_entries(&VX_OBJ_TO_PTR<vx_obj_module_t>(obj)->globals->map);
        return vx_const_none;
    }
    // A class is described by its own members and an instance by those of its class. Without this
    // distinction, help(SomeClass) would list the members of type.
    const vx_obj_type_t *type = vx_obj_is_type(obj, &vx_type_type) ? VX_OBJ_TO_PTR<vx_obj_type_t>(obj)
                                                                    : vx_obj_get_type(obj);
    // The locals dict is an optional slot, so it is tested before use. Just this one dict is
    // printed; inherited members are not gathered from base classes.
    if (VX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        help_print_entries(&VX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    }
    return vx_const_none;
}
VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_help_obj, 0, 1, vx_builtin_help);

// ---- Namespaces and attributes -------------------------------------------------------------

static vx_obj_t vx_builtin_globals() {
    // The current globals dict is wrapped without a copy being made here.
    return VX_OBJ_FROM_PTR(vx_globals_get());
}
static VX_DEFINE_CONST_FUN_OBJ_0(vx_builtin_globals_obj, vx_builtin_globals);

static vx_obj_t vx_builtin_locals() {
    return VX_OBJ_FROM_PTR(vx_locals_get());
}
static VX_DEFINE_CONST_FUN_OBJ_0(vx_builtin_locals_obj, vx_builtin_locals);

static qstr attr_name(vx_obj_t name) {
    // Attribute access works on interned ids, so a name built at run time is interned first. Names
    // that are not text are rejected before that, with an error that mentions the name argument.
    return vx_obj_str_get_qstr(text_arg(name, VX_QSTR_name));
}

static vx_obj_t vx_builtin_getattr(size_t n_args, const vx_obj_t *args) {
    qstr attr = attr_name(args[1]);
    // The default calls for a lookup that reports a missing attribute through dest instead of
    // raising. The two-argument form takes the plain load at the end, where a missing attribute is
    // an error.
    if (n_args == 3) {
        vx_obj_t dest[2];
        vx_load_method_protected(args[0], attr, dest, false);
        if (dest[0] == VX_OBJ_NULL) {
            return args[2];
        }
        // A lookup may yield a function and its self as two separate words. The caller expects one
        // object, so the pair is joined into a bound method; a null second word means dest[0] is
        // already the complete value.
        return dest[1] == VX_OBJ_NULL ? dest[0] : vx_obj_new_bound_meth(dest[0], dest[1]);
    }
    return vx_load_attr(args[0], attr);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_getattr_obj, 2, 3, vx_builtin_getattr);

static vx_obj_t vx_builtin_setattr(vx_obj_t base, vx_obj_t attr, vx_obj_t value) {
    vx_store_attr(base, attr_name(attr), value);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_3(vx_builtin_setattr_obj, vx_builtin_setattr);

static vx_obj_t vx_builtin_delattr(vx_obj_t base, vx_obj_t attr) {
    // A null value asks the store operation to delete the attribute, so setattr and delattr share
    // one path. Python code cannot pass null itself, so setattr cannot delete by accident.
    vx_store_attr(base, attr_name(attr), VX_OBJ_NULL);
    return vx_const_none;
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_delattr_obj, vx_builtin_delattr);

static vx_obj_t vx_builtin_hasattr(vx_obj_t object_in, vx_obj_t attr_in) {
    vx_obj_t dest[2];
    // Just the first word matters here: it is non-null for a plain value and for a method alike,
    // so no bound method needs to be built.
    vx_load_method_protected(object_in, attr_name(attr_in), dest, false);
    return vx_obj_new_bool(dest[0] != VX_OBJ_NULL);
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_hasattr_obj, vx_builtin_hasattr);

// dir(): the current locals. dir(obj): __dir__ if it has one, else every
// interned name under which a protected lookup on obj finds something.
static vx_obj_t vx_builtin_dir(size_t n_args, const vx_obj_t *args) {
    vx_obj_t dir = vx_obj_new_list(0, nullptr);
    if (n_args == 0) {
        vx_obj_dict_t *locals = vx_locals_get();
        size_t cur = 0;
        vx_map_elem_t *elem;
        // The cursor is kept in cur across calls, and a null element ends the walk.
        while ((elem = vx_dict_iter_next(locals, &cur)) != nullptr) {
            vx_obj_list_append(dir, elem->key);
        }
        return dir;
    }
    vx_obj_t dest[2];
    vx_load_method_protected(args[0], VX_QSTR___dir__, dest, false);
    if (dest[0] != VX_OBJ_NULL) {
        // The lookup left dest as function and self, which is the layout the method call expects,
        // so it can be passed on with zero extra arguments. The result of __dir__ is returned as
        // it is, without sorting or conversion, and the empty list made above is dropped.
        return vx_call_method_n_kw(0, 0, dest);
    }
    const qstr_pool_t *pool = VX_STATE_VM(last_pool);
    // Ids run on from pool to pool, so the newest pool's starting offset plus its length is one
    // past the highest id: 100 earlier names and 20 in the last pool give ids up to 119. The limit
    // is fixed before the loop, so names interned by the lookups themselves are not visited.
    size_t last = pool->total_prev_len + pool->len;
    // The first two ids are skipped. The cost grows with the number of interned names in the whole
    // system and not with the size of the object, since a lookup is made for each id.
    for (size_t q = 2; q < last; q++) {
        vx_load_method_protected(args[0], (qstr)q, dest, false);
        if (dest[0] != VX_OBJ_NULL) {
            vx_obj_list_append(dir, VX_OBJ_NEW_QSTR(q));
        }
    }
    return dir;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_dir_obj, 0, 1, vx_builtin_dir);

// ---- Numbers ------------------------------------------------------------------------------

static vx_obj_t vx_builtin_abs(vx_obj_t o) {
    return vx_unary_op(VX_UNARY_OP_ABS, o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_abs_obj, vx_builtin_abs);

static vx_obj_t vx_builtin_divmod(vx_obj_t a, vx_obj_t b) {
    return vx_binary_op(VX_BINARY_OP_DIVMOD, a, b);
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_divmod_obj, vx_builtin_divmod);

static vx_obj_t vx_builtin_pow(size_t n_args, const vx_obj_t *args) {
    // The signature admits a third argument so that the call gets this specific error and not a
    // complaint about the argument count.
    if (n_args == 3) {
        vx_raise_NotImplementedError(VX_ERROR_TEXT("3-arg pow() not supported"));
    }
    return vx_binary_op(VX_BINARY_OP_POWER, args[0], args[1]);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_pow_obj, 2, 3, vx_builtin_pow);

// An integer from a float with an integral value; the number types provide
// the full conversion (big results, NaN and infinity errors).
__attribute__((weak)) vx_obj_t vx_obj_new_int_from_float(vx_float_t val) {
    // NaN is the one value that differs from itself, and infinity minus infinity is NaN, which
    // differs from 0. The two tests together therefore stop NaN and both infinities before the
    // cast, whose result would be undefined for them.
    if (val != val || val - val != 0) {
        vx_raise_msg(&vx_type_OverflowError, VX_ERROR_TEXT("small int overflow"));
    }
    // The cast drops the fraction toward zero, so 2.7 would give 2. That is why round() calls
    // nearbyintf before coming here.
    return vx_obj_new_int_from_ll((long long)val);
}

// round(x[, n]): integers round to a multiple of 10**-n with ties to even;
// other numbers as floats. A power of ten that overflows leaves x as it is,
// one that underflows gives a zero of x's sign.
static vx_obj_t vx_builtin_round(size_t n_args, const vx_obj_t *args) {
    vx_obj_t x = args[0];
    vx_obj_t n_in = n_args > 1 ? args[1] : vx_const_none;
    if (vx_obj_is_int(x)) {
        // An omitted n and an explicit None were merged above, and an integer with no digits to
        // round away is returned as the same object.
        if (n_in == vx_const_none) {
            return x;
        }
        vx_int_t n = vx_obj_get_int(n_in);
        if (n >= 0) {
            return x;
        }
        // Past the integer's digits the answer is 0: a magnitude of b bits
        // has fewer than b * 0.302 + 1 decimal digits, so 10^-n, more than
        // twice it, is never computed (nor -n overflowed).
        mpz_t temp;
        mpz_dig_t temp_dig[2];
        size_t bits = mpz_max_num_bits(vx_obj_int_get_mpz(x, &temp, temp_dig));
        // Using n + 1 keeps the negation in range even for the smallest n. For bits = 32 the limit
        // is 32 / 3 + 1 = 11, so n = -12 and below return 0 at once: 10^12 is far more than twice
        // 2^32. This also keeps a huge power from being computed below.
        if ((size_t)-(n + 1) >= bits / 3 + 1) {
            return VX_OBJ_NEW_SMALL_INT(0);
        }
        vx_obj_t m = vx_binary_op(VX_BINARY_OP_POWER, VX_OBJ_NEW_SMALL_INT(10), VX_OBJ_NEW_SMALL_INT(-n));
        // Python's modulo takes the sign of the divisor, so rem lies between 0 and m - 1 even for
        // a negative x, and r is the multiple of m at or below x. For x = -27 and n = -1, rem is 3
        // and r is -30.
        vx_obj_t rem = vx_binary_op(VX_BINARY_OP_MODULO, x, m);
        vx_obj_t r = vx_binary_op(VX_BINARY_OP_SUBTRACT, x, rem);
        // The power of ten is at least 10 here and therefore even, so half is exact and a tie can
        // be recognised by equality.
        vx_obj_t half = vx_binary_op(VX_BINARY_OP_FLOOR_DIVIDE, m, VX_OBJ_NEW_SMALL_INT(2));
        if (vx_obj_is_true(vx_binary_op(VX_BINARY_OP_LESS, rem, half))) {
            return r;
        }
        if (vx_obj_equal(rem, half)) {
            // On a tie the quotient decides. 25 with m = 10 has quotient 2, which is even, so r =
            // 20 stands; 35 has quotient 3 and goes up to 40; -25 has quotient -3, which is odd,
            // so r = -30 moves up to -20.
            vx_obj_t q = vx_binary_op(VX_BINARY_OP_FLOOR_DIVIDE, x, m);
            vx_obj_t odd = vx_binary_op(VX_BINARY_OP_AND, q, VX_OBJ_NEW_SMALL_INT(1));
            // A small integer is encoded in the object word itself, so comparing the words
            // compares the values.
            if (odd == VX_OBJ_NEW_SMALL_INT(0)) {
                return r;
            }
        }
        // Reached when the remainder is above half, or exactly half with an odd quotient: 27 has r
        // = 20 and becomes 30.
        return vx_binary_op(VX_BINARY_OP_ADD, r, m);
    }
    vx_float_t val = vx_obj_get_float(x);
    if (n_in == vx_const_none) {
        // With the default rounding mode nearbyintf sends ties to the even neighbour, so 2.5 gives
        // 2 and 3.5 gives 4. Without n the result is an integer object; with n, the float branch
        // gives a float.
        return vx_obj_new_int_from_float(nearbyintf(val));
    }
    vx_int_t n = vx_obj_get_int(n_in);
    vx_float_t mult = powf(10, fabsf((vx_float_t)n)); // -n would overflow for the smallest n
    if (std::isinf(mult) || std::isnan(val) || std::isinf(val)) {
        // 10**|n| overflows: nothing is left to round, or everything is.
        return n >= 0 ? x : vx_obj_new_float(copysignf(0, val));
    }
    // Dividing by a whole power of ten for negative n avoids multiplying by a fraction such as
    // 0.01, which has no exact binary form. For 1234.5 and n = -2 this gives 12.345, then 12, then
    // 1200; for 2.25 and n = 1 it gives 22.5, then 22, then 2.2.
    vx_float_t scaled = n >= 0 ? val * mult : val / mult;
    // Scaling up can overflow even though x and the power are both finite. Such an x is far too
    // large to have digits at the requested decimal place, so it is already rounded.
    if (std::isinf(scaled)) {
        return x;
    }
    vx_float_t rounded = nearbyintf(scaled);
    return vx_obj_new_float(n >= 0 ? rounded / mult : rounded * mult);
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_round_obj, 1, 2, vx_builtin_round);

// Text of an integer in a base with its prefix (0b, 0o, 0x), the sign first.
static vx_obj_t int_text(vx_obj_t x, int base, const char *prefix) {
    // The formatter below needs an integer object, so other arguments are converted first, and
    // those without an integer value raise there.
    if (!vx_obj_is_int(x)) {
        x = VX_OBJ_NEW_SMALL_INT(vx_obj_get_int(x));
    }
    // The stack buffer spares a heap allocation for ordinary values: a 32-bit number in binary
    // needs a sign, the two prefix characters and 32 digits. For longer text the formatter may
    // replace buf and buf_size, which is why both are passed by address.
    char stack_buf[48];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = vx_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, prefix, 'a', '\0');
    // The string object has to be made before the buffer is released, because str points into that
    // buffer.
    vx_obj_t res = vx_obj_new_str_of_type(&vx_type_str, reinterpret_cast<const byte *>(str), fmt_size);
    // A changed pointer shows that the formatter allocated a buffer. The stack array must not be
    // passed to the heap, and the release uses buf and not str, since the text need not start at
    // the beginning of the buffer.
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
    return res;
}

static vx_obj_t vx_builtin_bin(vx_obj_t x) {
    return int_text(x, 2, "0b");
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_bin_obj, vx_builtin_bin);

static vx_obj_t vx_builtin_oct(vx_obj_t x) {
    return int_text(x, 8, "0o");
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_oct_obj, vx_builtin_oct);

static vx_obj_t vx_builtin_hex(vx_obj_t x) {
    return int_text(x, 16, "0x");
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_hex_obj, vx_builtin_hex);

// chr(i): the one-character interned string of a code point.
static vx_obj_t vx_builtin_chr(vx_obj_t o_in) {
    vx_int_t c = vx_obj_get_int(o_in);
    // The limit is the last Unicode code point, which also guarantees that four bytes are enough
    // for the encoding below.
    if (c < 0 || c > 0x10ffff) {
        vx_raise_ValueError(VX_ERROR_TEXT("char not in range(0x110000)"));
    }
    char str[4];
    size_t len;
    // The branches go by the number of payload bits: 7, 11, 16 and then 21. The leading byte
    // carries the length mark and the top bits, and the following bytes carry six bits apiece.
    // 0xE9 becomes C3 A9.
    if (c < 0x80) {
        str[0] = (char)c;
        len = 1;
    } else if (c < 0x800) {
        str[0] = (char)((c >> 6) | 0xc0);
        str[1] = (char)((c & 0x3f) | 0x80);
        len = 2;
    } else if (c < 0x10000) {
        // 0x20AC shows the three-byte form: the top bits 2 give E2, the middle six give 82 and the
        // low six give AC.
        str[0] = (char)((c >> 12) | 0xe0);
        str[1] = (char)(((c >> 6) & 0x3f) | 0x80);
        str[2] = (char)((c & 0x3f) | 0x80);
        len = 3;
    } else {
        // 0x1F600 shows the four-byte form: F0 9F 98 80.
        str[0] = (char)((c >> 18) | 0xf0);
        str[1] = (char)(((c >> 12) & 0x3f) | 0x80);
        str[2] = (char)(((c >> 6) & 0x3f) | 0x80);
        str[3] = (char)((c & 0x3f) | 0x80);
        len = 4;
    }
    // The text is passed with its length because str has no terminator, and chr(0) is a valid
    // string holding one zero byte.
    return vx_obj_new_str_via_qstr(str, len);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_chr_obj, vx_builtin_chr);

// ord(c): the code point of a one-character str, the byte of a length-1
// bytes or bytearray.
static vx_obj_t vx_builtin_ord(vx_obj_t o_in) {
    size_t len;
    const byte *data;
    size_t charlen;
    if (vx_obj_is_str(o_in)) {
        data = vx_obj_str_data(o_in, &len);
        // Characters are counted, not bytes, so a single accented letter stored as two bytes is
        // accepted and decoded as a whole.
        charlen = utf8_charlen(data, len);
        if (charlen == 1) {
            return VX_OBJ_NEW_SMALL_INT(utf8_get_char(data));
        }
    } else {
        vx_buffer_info_t bufinfo;
        // The two types are checked by name before the buffer is requested, so other objects that
        // offer a buffer, such as an array, are refused with a conversion error.
        if (!vx_obj_is_type(o_in, &vx_type_bytes) && !vx_obj_is_type(o_in, &vx_type_bytearray)) {
            vx_raise_TypeError_int_conversion(o_in);
        }
        vx_get_buffer_raise(o_in, &bufinfo, VX_BUFFER_READ);
        charlen = bufinfo.len;
        if (charlen == 1) {
            return VX_OBJ_NEW_SMALL_INT(*static_cast<const byte *>(bufinfo.buf));
        }
    }
    // Both branches arrive here when the length is not 1, with charlen counting characters for a
    // str and bytes otherwise. An empty argument is reported as length 0.
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("ord() expected a character, but string of length %d found"),
        (int)charlen);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_ord_obj, vx_builtin_ord);

// ---- Sequences and iteration ---------------------------------------------------------------

static vx_obj_t vx_builtin_all(vx_obj_t o_in) {
    // The iterator can live in this stack buffer because it is not used after the function
    // returns.
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(o_in, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        // The walk ends at the first false item, so a generator passed in is left partly consumed.
        // An empty iterable meets no such item and gives True.
        if (!vx_obj_is_true(item)) {
            return vx_const_false;
        }
    }
    return vx_const_true;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_all_obj, vx_builtin_all);

static vx_obj_t vx_builtin_any(vx_obj_t o_in) {
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(o_in, &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        // The mirror image of all(): the first true item settles the answer, and an empty iterable
        // gives False.
        if (vx_obj_is_true(item)) {
            return vx_const_true;
        }
    }
    return vx_const_false;
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_any_obj, vx_builtin_any);

// min and max: the best item is replaced only by a strictly better one, so
// the first of equal items wins.
static vx_obj_t min_max(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs, vx_binary_op_t op) {
    vx_map_elem_t *key_elem = kwargs ? vx_map_lookup(kwargs, VX_OBJ_NEW_QSTR(VX_QSTR_key), VX_MAP_LOOKUP) : nullptr;
    vx_map_elem_t *default_elem = kwargs ? vx_map_lookup(kwargs, VX_OBJ_NEW_QSTR(VX_QSTR_default), VX_MAP_LOOKUP)
                                         : nullptr;
    size_t n_known = (key_elem != nullptr) + (default_elem != nullptr);
    // An unknown keyword is found by counting. With key and one unknown name, used is 2 and
    // n_known is 1, so the call is rejected without going through the names.
    if (kwargs != nullptr && kwargs->used > n_known) {
        vx_arg_error_terse_mismatch();
    }
    // An explicit key=None is treated like a missing key, so null is the single mark for comparing
    // the items themselves.
    vx_obj_t key_fn = key_elem == nullptr || key_elem->value == vx_const_none ? VX_OBJ_NULL : key_elem->value;
    vx_obj_t best_key = VX_OBJ_NULL;
    vx_obj_t best_obj = VX_OBJ_NULL;
    // A single positional argument is taken as the iterable to search, so max(5) fails because an
    // int cannot be iterated.
    if (n_args == 1) {
        vx_obj_iter_buf_t iter_buf;
        vx_obj_t iterable = vx_getiter(args[0], &iter_buf);
        vx_obj_t item;
        while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
            vx_obj_t item_key = key_fn == VX_OBJ_NULL ? item : vx_call_function_1(key_fn, item);
            // The null test comes first so that the first item is accepted without a comparison,
            // while best_key is still null. The key function is called once per item and its
            // result kept in best_key, so the best item's key is not computed again.
            if (best_obj == VX_OBJ_NULL || vx_obj_is_true(vx_binary_op(op, item_key, best_key))) {
                best_key = item_key;
                best_obj = item;
            }
        }
        // No object is null, so a null best_obj here means the iterable was empty and not that it
        // held a None.
        if (best_obj == VX_OBJ_NULL) {
            if (default_elem != nullptr) {
                return default_elem->value;
            }
            vx_raise_ValueError(VX_ERROR_TEXT("arg is an empty sequence"));
        }
        return best_obj;
    }
    // A default makes sense just for an iterable that may be empty; separate arguments cannot be,
    // so the combination is an error.
    if (default_elem != nullptr) {
        vx_arg_error_terse_mismatch();
    }
    for (size_t i = 0; i < n_args; i++) {
        vx_obj_t item_key = key_fn == VX_OBJ_NULL ? args[i] : vx_call_function_1(key_fn, args[i]);
        if (best_obj == VX_OBJ_NULL || vx_obj_is_true(vx_binary_op(op, item_key, best_key))) {
            best_key = item_key;
            best_obj = args[i];
        }
    }
    return best_obj;
}

static vx_obj_t vx_builtin_max(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    // A strict comparison keeps the earlier of two equal items, so max(1, 1.0) gives the integer
    // 1.
    return min_max(n_args, args, kwargs, VX_BINARY_OP_MORE);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_max_obj, 1, vx_builtin_max);

static vx_obj_t vx_builtin_min(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    // Same search with the opposite comparison; again the first of equal items is kept.
    return min_max(n_args, args, kwargs, VX_BINARY_OP_LESS);
}
static VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_min_obj, 1, vx_builtin_min);

// sorted(iterable, *, key=None, reverse=False): a new list sorted in place.
static vx_obj_t vx_builtin_sorted(size_t n_args, const vx_obj_t *args, vx_map_t *kwargs) {
    // Extra positional arguments are let in by the signature so that sorted(x, f) gets a hint to
    // use the keyword.
    if (n_args > 1) {
        vx_raise_TypeError(VX_ERROR_TEXT("must use keyword argument for key function"));
    }
    // The items are copied into a new list first, so the argument's own order is untouched. The
    // iterable is thus consumed before the keywords are checked, even if one of them turns out to
    // be wrong.
    vx_obj_t self = vx_obj_list_make_new(&vx_type_list, 1, 0, args);
    enum { ARG_key, ARG_reverse };
    static const vx_arg_t allowed_args[] = {
        {VX_QSTR_key, VX_ARG_KW_ONLY | VX_ARG_OBJ, {.u_rom_obj = vx_const_none}},
        {VX_QSTR_reverse, VX_ARG_KW_ONLY | VX_ARG_BOOL, {.u_bool = false}},
    };
    vx_arg_val_t vals[VX_ARRAY_SIZE(allowed_args)];
    vx_arg_parse_all(0, nullptr, kwargs, VX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    // The sort takes null for no key function, so None is translated here.
    vx_obj_t key = vals[ARG_key].u_obj == vx_const_none ? VX_OBJ_NULL : vals[ARG_key].u_obj;
    vx_obj_list_sort_in_place(self, key, vals[ARG_reverse].u_bool);
    return self;
}
static VX_DEFINE_CONST_FUN_OBJ_KW(vx_builtin_sorted_obj, 1, vx_builtin_sorted);

// sum(iterable[, start=0]): added from the left.
static vx_obj_t vx_builtin_sum(size_t n_args, const vx_obj_t *args) {
    // The start value is used as given and may be of another type: sum([[1], [2]], []) gives [1,
    // 2]. With an empty iterable the start value itself is returned.
    vx_obj_t value = n_args == 1 ? VX_OBJ_NEW_SMALL_INT(0) : args[1];
    vx_obj_iter_buf_t iter_buf;
    vx_obj_t iterable = vx_getiter(args[0], &iter_buf);
    vx_obj_t item;
    while ((item = vx_iternext(iterable)) != VX_OBJ_STOP_ITERATION) {
        // Plain addition is used and not the in-place form, so a list passed as start is not
        // extended.
        value = vx_binary_op(VX_BINARY_OP_ADD, value, item);
    }
    return value;
}
static VX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vx_builtin_sum_obj, 1, 2, vx_builtin_sum);

static vx_obj_t vx_builtin_len(vx_obj_t o) {
    return vx_obj_len(o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_len_obj, vx_builtin_len);

static vx_obj_t vx_builtin_repr(vx_obj_t o) {
    vstr_t vstr;
    vx_print_t print;
    // The print object is set up to append to the string buffer, so the ordinary printing code can
    // build the text; 16 is just the initial size and the buffer grows as needed.
    vstr_init_print(&vstr, 16, &print);
    vx_obj_print_helper(&print, o, PRINT_REPR);
    return vx_obj_new_str_type_from_vstr(&vx_type_str, &vstr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_repr_obj, vx_builtin_repr);

static vx_obj_t vx_builtin_hash(vx_obj_t o) {
    return vx_unary_op(VX_UNARY_OP_HASH, o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_hash_obj, vx_builtin_hash);

static vx_obj_t vx_builtin_id(vx_obj_t o) {
    return vx_obj_id(o);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_id_obj, vx_builtin_id);

static vx_obj_t vx_builtin_iter(vx_obj_t o) {
    // No stack buffer is offered here, unlike in the loops above: the iterator is returned to the
    // caller and has to outlive this call.
    return vx_getiter(o, nullptr);
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_iter_obj, vx_builtin_iter);

static vx_obj_t vx_builtin_isinstance(vx_obj_t object, vx_obj_t classinfo) {
    // Reduced to a subclass test on the object's type, so both builtins treat classinfo alike.
    return vx_obj_new_bool(vx_obj_is_subclass(VX_OBJ_FROM_PTR(vx_obj_get_type(object)), classinfo));
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_isinstance_obj, vx_builtin_isinstance);

static vx_obj_t vx_builtin_issubclass(vx_obj_t object, vx_obj_t classinfo) {
    // isinstance() gets its first operand from the object's type and so has a class by
    // construction. Here it comes from the caller and has to be checked before the subclass test.
    if (!vx_obj_is_type(object, &vx_type_type)) {
        vx_raise_TypeError(VX_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return vx_obj_new_bool(vx_obj_is_subclass(object, classinfo));
}
static VX_DEFINE_CONST_FUN_OBJ_2(vx_builtin_issubclass_obj, vx_builtin_issubclass);

static vx_obj_t vx_builtin_callable(vx_obj_t o) {
    return vx_obj_new_bool(vx_obj_is_callable(o));
}
static VX_DEFINE_CONST_FUN_OBJ_1(vx_builtin_callable_obj, vx_builtin_callable);

// The table is sorted only by convention; lookups are linear in read-only data.
static const vx_rom_map_elem_t vx_module_builtins_globals_table[] = {
    {VX_ROM_QSTR(VX_QSTR___name__), VX_ROM_QSTR(VX_QSTR_builtins)},
    {VX_ROM_QSTR(VX_QSTR___build_class__), VX_ROM_PTR(&vx_builtin___build_class___obj)},
    {VX_ROM_QSTR(VX_QSTR___import__), VX_ROM_PTR(&vx_builtin___import___obj)},
    {VX_ROM_QSTR(VX_QSTR___repl_print__), VX_ROM_PTR(&vx_builtin___repl_print___obj)},

    // Types.
    {VX_ROM_QSTR(VX_QSTR_bool), VX_ROM_PTR(&vx_type_bool)},
    {VX_ROM_QSTR(VX_QSTR_bytes), VX_ROM_PTR(&vx_type_bytes)},
    {VX_ROM_QSTR(VX_QSTR_bytearray), VX_ROM_PTR(&vx_type_bytearray)},
    {VX_ROM_QSTR(VX_QSTR_complex), VX_ROM_PTR(&vx_type_complex)},
    {VX_ROM_QSTR(VX_QSTR_dict), VX_ROM_PTR(&vx_type_dict)},
    {VX_ROM_QSTR(VX_QSTR_enumerate), VX_ROM_PTR(&vx_type_enumerate)},
    {VX_ROM_QSTR(VX_QSTR_filter), VX_ROM_PTR(&vx_type_filter)},
    {VX_ROM_QSTR(VX_QSTR_float), VX_ROM_PTR(&vx_type_float)},
    {VX_ROM_QSTR(VX_QSTR_frozenset), VX_ROM_PTR(&vx_type_frozenset)},
    {VX_ROM_QSTR(VX_QSTR_int), VX_ROM_PTR(&vx_type_int)},
    {VX_ROM_QSTR(VX_QSTR_list), VX_ROM_PTR(&vx_type_list)},
    {VX_ROM_QSTR(VX_QSTR_map), VX_ROM_PTR(&vx_type_map)},
    {VX_ROM_QSTR(VX_QSTR_memoryview), VX_ROM_PTR(&vx_type_memoryview)},
    {VX_ROM_QSTR(VX_QSTR_object), VX_ROM_PTR(&vx_type_object)},
    {VX_ROM_QSTR(VX_QSTR_property), VX_ROM_PTR(&vx_type_property)},
    {VX_ROM_QSTR(VX_QSTR_range), VX_ROM_PTR(&vx_type_range)},
    {VX_ROM_QSTR(VX_QSTR_reversed), VX_ROM_PTR(&vx_type_reversed)},
    {VX_ROM_QSTR(VX_QSTR_set), VX_ROM_PTR(&vx_type_set)},
    {VX_ROM_QSTR(VX_QSTR_slice), VX_ROM_PTR(&vx_type_slice)},
    {VX_ROM_QSTR(VX_QSTR_str), VX_ROM_PTR(&vx_type_str)},
    {VX_ROM_QSTR(VX_QSTR_super), VX_ROM_PTR(&vx_type_super)},
    {VX_ROM_QSTR(VX_QSTR_tuple), VX_ROM_PTR(&vx_type_tuple)},
    {VX_ROM_QSTR(VX_QSTR_type), VX_ROM_PTR(&vx_type_type)},
    {VX_ROM_QSTR(VX_QSTR_zip), VX_ROM_PTR(&vx_type_zip)},
    {VX_ROM_QSTR(VX_QSTR_classmethod), VX_ROM_PTR(&vx_type_classmethod)},
    {VX_ROM_QSTR(VX_QSTR_staticmethod), VX_ROM_PTR(&vx_type_staticmethod)},

    // Functions.
    {VX_ROM_QSTR(VX_QSTR_abs), VX_ROM_PTR(&vx_builtin_abs_obj)},
    {VX_ROM_QSTR(VX_QSTR_all), VX_ROM_PTR(&vx_builtin_all_obj)},
    {VX_ROM_QSTR(VX_QSTR_any), VX_ROM_PTR(&vx_builtin_any_obj)},
    {VX_ROM_QSTR(VX_QSTR_bin), VX_ROM_PTR(&vx_builtin_bin_obj)},
    {VX_ROM_QSTR(VX_QSTR_callable), VX_ROM_PTR(&vx_builtin_callable_obj)},
    {VX_ROM_QSTR(VX_QSTR_compile), VX_ROM_PTR(&vx_builtin_compile_obj)},
    {VX_ROM_QSTR(VX_QSTR_chr), VX_ROM_PTR(&vx_builtin_chr_obj)},
    {VX_ROM_QSTR(VX_QSTR_delattr), VX_ROM_PTR(&vx_builtin_delattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_dir), VX_ROM_PTR(&vx_builtin_dir_obj)},
    {VX_ROM_QSTR(VX_QSTR_divmod), VX_ROM_PTR(&vx_builtin_divmod_obj)},
    {VX_ROM_QSTR(VX_QSTR_eval), VX_ROM_PTR(&vx_builtin_eval_obj)},
    {VX_ROM_QSTR(VX_QSTR_exec), VX_ROM_PTR(&vx_builtin_exec_obj)},
    {VX_ROM_QSTR(VX_QSTR_getattr), VX_ROM_PTR(&vx_builtin_getattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_setattr), VX_ROM_PTR(&vx_builtin_setattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_globals), VX_ROM_PTR(&vx_builtin_globals_obj)},
    {VX_ROM_QSTR(VX_QSTR_hasattr), VX_ROM_PTR(&vx_builtin_hasattr_obj)},
    {VX_ROM_QSTR(VX_QSTR_hash), VX_ROM_PTR(&vx_builtin_hash_obj)},
    {VX_ROM_QSTR(VX_QSTR_help), VX_ROM_PTR(&vx_builtin_help_obj)},
    {VX_ROM_QSTR(VX_QSTR_hex), VX_ROM_PTR(&vx_builtin_hex_obj)},
    {VX_ROM_QSTR(VX_QSTR_id), VX_ROM_PTR(&vx_builtin_id_obj)},
    {VX_ROM_QSTR(VX_QSTR_input), VX_ROM_PTR(&vx_builtin_input_obj)},
    {VX_ROM_QSTR(VX_QSTR_isinstance), VX_ROM_PTR(&vx_builtin_isinstance_obj)},
    {VX_ROM_QSTR(VX_QSTR_issubclass), VX_ROM_PTR(&vx_builtin_issubclass_obj)},
    {VX_ROM_QSTR(VX_QSTR_iter), VX_ROM_PTR(&vx_builtin_iter_obj)},
    {VX_ROM_QSTR(VX_QSTR_len), VX_ROM_PTR(&vx_builtin_len_obj)},
    {VX_ROM_QSTR(VX_QSTR_locals), VX_ROM_PTR(&vx_builtin_locals_obj)},
    {VX_ROM_QSTR(VX_QSTR_max), VX_ROM_PTR(&vx_builtin_max_obj)},
    {VX_ROM_QSTR(VX_QSTR_min), VX_ROM_PTR(&vx_builtin_min_obj)},
    {VX_ROM_QSTR(VX_QSTR_next), VX_ROM_PTR(&vx_builtin_next_obj)},
    {VX_ROM_QSTR(VX_QSTR_oct), VX_ROM_PTR(&vx_builtin_oct_obj)},
    {VX_ROM_QSTR(VX_QSTR_open), VX_ROM_PTR(&vx_builtin_open_obj)},
    {VX_ROM_QSTR(VX_QSTR_ord), VX_ROM_PTR(&vx_builtin_ord_obj)},
    {VX_ROM_QSTR(VX_QSTR_pow), VX_ROM_PTR(&vx_builtin_pow_obj)},
    {VX_ROM_QSTR(VX_QSTR_print), VX_ROM_PTR(&vx_builtin_print_obj)},
    {VX_ROM_QSTR(VX_QSTR_repr), VX_ROM_PTR(&vx_builtin_repr_obj)},
    {VX_ROM_QSTR(VX_QSTR_round), VX_ROM_PTR(&vx_builtin_round_obj)},
    {VX_ROM_QSTR(VX_QSTR_sorted), VX_ROM_PTR(&vx_builtin_sorted_obj)},
    {VX_ROM_QSTR(VX_QSTR_sum), VX_ROM_PTR(&vx_builtin_sum_obj)},

    // Constants and exceptions.
    {VX_ROM_QSTR(VX_QSTR_Ellipsis), VX_ROM_PTR(&vx_const_ellipsis_obj)},
    {VX_ROM_QSTR(VX_QSTR_NotImplemented), VX_ROM_PTR(&vx_const_notimplemented_obj)},
    {VX_ROM_QSTR(VX_QSTR_BaseException), VX_ROM_PTR(&vx_type_BaseException)},
    {VX_ROM_QSTR(VX_QSTR_ArithmeticError), VX_ROM_PTR(&vx_type_ArithmeticError)},
    {VX_ROM_QSTR(VX_QSTR_AssertionError), VX_ROM_PTR(&vx_type_AssertionError)},
    {VX_ROM_QSTR(VX_QSTR_AttributeError), VX_ROM_PTR(&vx_type_AttributeError)},
    {VX_ROM_QSTR(VX_QSTR_BrokenPipeError), VX_ROM_PTR(&vx_type_BrokenPipeError)},
    {VX_ROM_QSTR(VX_QSTR_ConnectionError), VX_ROM_PTR(&vx_type_ConnectionError)},
    {VX_ROM_QSTR(VX_QSTR_EOFError), VX_ROM_PTR(&vx_type_EOFError)},
    {VX_ROM_QSTR(VX_QSTR_Exception), VX_ROM_PTR(&vx_type_Exception)},
    {VX_ROM_QSTR(VX_QSTR_FutureWarning), VX_ROM_PTR(&vx_type_FutureWarning)},
    {VX_ROM_QSTR(VX_QSTR_GeneratorExit), VX_ROM_PTR(&vx_type_GeneratorExit)},
    {VX_ROM_QSTR(VX_QSTR_ImportError), VX_ROM_PTR(&vx_type_ImportError)},
    {VX_ROM_QSTR(VX_QSTR_IndentationError), VX_ROM_PTR(&vx_type_IndentationError)},
    {VX_ROM_QSTR(VX_QSTR_IndexError), VX_ROM_PTR(&vx_type_IndexError)},
    {VX_ROM_QSTR(VX_QSTR_KeyboardInterrupt), VX_ROM_PTR(&vx_type_KeyboardInterrupt)},
    {VX_ROM_QSTR(VX_QSTR_ReloadException), VX_ROM_PTR(&vx_type_ReloadException)},
    {VX_ROM_QSTR(VX_QSTR_KeyError), VX_ROM_PTR(&vx_type_KeyError)},
    {VX_ROM_QSTR(VX_QSTR_LookupError), VX_ROM_PTR(&vx_type_LookupError)},
    {VX_ROM_QSTR(VX_QSTR_MemoryError), VX_ROM_PTR(&vx_type_MemoryError)},
    {VX_ROM_QSTR(VX_QSTR_NameError), VX_ROM_PTR(&vx_type_NameError)},
    {VX_ROM_QSTR(VX_QSTR_NotImplementedError), VX_ROM_PTR(&vx_type_NotImplementedError)},
    {VX_ROM_QSTR(VX_QSTR_OSError), VX_ROM_PTR(&vx_type_OSError)},
    {VX_ROM_QSTR(VX_QSTR_OverflowError), VX_ROM_PTR(&vx_type_OverflowError)},
    {VX_ROM_QSTR(VX_QSTR_RuntimeError), VX_ROM_PTR(&vx_type_RuntimeError)},
    {VX_ROM_QSTR(VX_QSTR_StopAsyncIteration), VX_ROM_PTR(&vx_type_StopAsyncIteration)},
    {VX_ROM_QSTR(VX_QSTR_StopIteration), VX_ROM_PTR(&vx_type_StopIteration)},
    {VX_ROM_QSTR(VX_QSTR_SyntaxError), VX_ROM_PTR(&vx_type_SyntaxError)},
    {VX_ROM_QSTR(VX_QSTR_SystemExit), VX_ROM_PTR(&vx_type_SystemExit)},
    {VX_ROM_QSTR(VX_QSTR_TimeoutError), VX_ROM_PTR(&vx_type_TimeoutError)},
    {VX_ROM_QSTR(VX_QSTR_TypeError), VX_ROM_PTR(&vx_type_TypeError)},
    {VX_ROM_QSTR(VX_QSTR_UnicodeError), VX_ROM_PTR(&vx_type_UnicodeError)},
    {VX_ROM_QSTR(VX_QSTR_ValueError), VX_ROM_PTR(&vx_type_ValueError)},
    {VX_ROM_QSTR(VX_QSTR_Warning), VX_ROM_PTR(&vx_type_Warning)},
    {VX_ROM_QSTR(VX_QSTR_ZeroDivisionError), VX_ROM_PTR(&vx_type_ZeroDivisionError)},
};

// The table becomes a constant map here; the next lines wrap it in a dict and then in the module
// object, so the builtins need no construction at startup.
VX_DEFINE_CONST_MAP(vx_builtins_map, vx_module_builtins_globals_table);
static const vx_obj_dict_t vx_module_builtins_globals = {{&vx_type_dict}, vx_builtins_map};

// The module structure wants a pointer to a mutable dict, hence the cast. The dict is still
// constant data, so code must not write through this pointer; names added at run time belong in
// the override dict, as with _.
const vx_obj_module_t vx_module_builtins = {{&vx_type_module}, const_cast<vx_obj_dict_t *>(&vx_module_builtins_globals)};
VX_REGISTER_MODULE(VX_QSTR_builtins, vx_module_builtins);
