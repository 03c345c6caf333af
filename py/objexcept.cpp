// Exception objects: the built-in hierarchy, creation that degrades instead of
// failing when memory runs out, attributes, tracebacks and printing.
#include <cstring>

#include "py/objexcept.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/moderrno.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vxprint.h"
#include "py/vxstate.h"

// Gives the built-in exceptions one record layout and one constructor, whose address in a type's
// slot is also how native instances are recognised. Message-based creation formats text on the
// heap and ends in that same constructor. Methods that take an exception first resolve it to its
// native record, so instances of Python subclasses share the code. Traceback entries are appended
// to that record as groups of three words. Printing an uncaught exception counts and marks the
// chain, prints it oldest first, then restores the marks, so the marked field is shared state
// while printing runs.
const vx_obj_traceback_t vx_const_empty_traceback_obj = {{&vx_type_traceback}, 0, 0, nullptr};
// The cast only lets the shared constant fit the non-const traceback field. Nothing may be written
// through it: code that adds entries compares against this address and swaps in a fresh record
// first.
#define EMPTY_TRACEBACK (const_cast<vx_obj_traceback_t *>(&vx_const_empty_traceback_obj))

static void traceback_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_printf(print, "<%q object at %p>", (qstr)VX_QSTR_traceback, (void *)o_in);
}

VX_DEFINE_CONST_OBJ_TYPE(vx_type_traceback, VX_QSTR_traceback, 0, vx_slot_print(traceback_print));

// The native exception record behind an object: the object itself for native
// instances, the native part of an instance of a Python subclass (possibly
// still the not-yet-built marker), else null.
vx_obj_t vx_obj_exception_native_of(vx_obj_t self_in) {
    if (vx_obj_is_native_exception_instance(self_in)) {
        return self_in;
    }
    // Values held in the word itself, such as small integers, have no object to look into, so they
    // leave here before the cast.
    if (!vx_obj_is_obj(self_in)) {
        return VX_OBJ_NULL;
    }
    return vx_obj_cast_to_native_base(self_in, VX_OBJ_FROM_PTR(&vx_type_BaseException));
}

// The callers here use the result without a null test, so self_in must already be known to be an
// exception instance with a built native part.
vx_obj_exception_t *vx_obj_exception_get_native(vx_obj_t self_in) {
    return VX_OBJ_TO_PTR<vx_obj_exception_t>(vx_obj_exception_native_of(self_in));
}

// Compares the type itself, so a TimeoutError or ConnectionError gives false although both derive
// from OSError.
static bool exception_is_oserror_exact(const vx_obj_exception_t *o) {
    return o->base.type == &vx_type_OSError;
}

void vx_obj_exception_print(const vx_print_t *print, vx_obj_t o_in, vx_print_kind_t kind) {
    vx_obj_exception_t *o = vx_obj_exception_get_native(o_in);
    // The subclass flag is a bit added to the print kind. It has to be read and then removed,
    // because the tests below compare kind for equality. With the flag set, the native type's name
    // is left out.
    bool is_subclass = kind & PRINT_EXC_SUBCLASS;
    kind = (vx_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    if (!is_subclass && (kind == PRINT_REPR || kind == PRINT_EXC)) {
        vx_printf(print, "%q", (qstr)o->base.type->name);
    }
    if (kind == PRINT_EXC) {
        vx_print_str(print, ": ");
    }
    if (kind == PRINT_STR || kind == PRINT_EXC) {
        if (o->args == nullptr || o->args->len == 0) {
            return;
        }
        // With an exact OSError, (2,) prints as "[Errno 2] " and the error text, and (2, "x") adds
        // ": x". Three or more arguments, a first argument that is not a small integer, or a
        // number without a known text fall through to the general forms below.
        if (exception_is_oserror_exact(o) && o->args->len <= 2 && vx_obj_is_small_int(o->args->items[0])) {
            char decompressed[50];
            const char *msg = vx_common_errno_to_str(o->args->items[0], decompressed, sizeof(decompressed));
            if (msg != nullptr) {
                vx_printf(print, "[Errno %d] %s", (int)VX_OBJ_SMALL_INT_VALUE(o->args->items[0]), msg);
                if (o->args->len > 1) {
                    vx_print_str(print, ": ");
                    vx_obj_print_helper(print, o->args->items[1], PRINT_STR);
                }
                return;
            }
        }
        // A lone argument prints as its plain str, without the parentheses and comma that a tuple
        // would show.
        if (o->args->len == 1) {
            vx_obj_print_helper(print, o->args->items[0], PRINT_STR);
            return;
        }
    }
    // The repr form arrives here directly: the tuple's own parentheses after the type name make it
    // look like a call. The str forms arrive only with two or more arguments.
    vx_obj_tuple_print(print, VX_OBJ_FROM_PTR(o->args), kind);
}

vx_obj_t vx_obj_exception_make_new(const vx_obj_type_t *type, size_t n_args, size_t n_kw, const vx_obj_t *args) {
    // Accepts 0 to 65535 positional arguments and no keywords.
    vx_arg_check_num_sig(n_args, n_kw, VX_OBJ_FUN_MAKE_SIG(0, 0xffff, false));
    vx_obj_exception_t *o = static_cast<vx_obj_exception_t *>(m_malloc_maybe(sizeof(vx_obj_exception_t)));
    if (o == nullptr) {
        // Out of memory: the shared emergency record stands in.
        o = &VX_STATE_VM(vx_emergency_exception_obj);
        memset(o, 0, sizeof(*o));
    }
    // Each field is set explicitly for both sources of memory, so nothing depends on the allocator
    // handing out zeroed blocks.
    o->base.type = type;
    o->traceback = EMPTY_TRACEBACK;
    o->cause = VX_OBJ_NULL;
    o->context = VX_OBJ_NULL;
    o->suppress_context = false;
    o->marked = false;
    // The arguments are a second allocation that can fail by itself. In that case the exception
    // keeps its type and loses only its arguments.
    vx_obj_tuple_t *o_tuple = nullptr;
    if (n_args > 0) {
        o_tuple = static_cast<vx_obj_tuple_t *>(m_malloc_maybe(sizeof(vx_obj_tuple_t) + n_args * sizeof(vx_obj_t)));
        if (o_tuple != nullptr) {
            o_tuple->base.type = &vx_type_tuple;
            o_tuple->len = n_args;
            memcpy(o_tuple->items, args, n_args * sizeof(vx_obj_t));
        }
    }
    // Covers both no arguments and no memory. From here on args is non-null, which lets
    // vx_obj_exception_get_value and the attribute code read its length without a test. The shared
    // empty tuple is constant and must not be modified.
    if (o_tuple == nullptr) {
        o_tuple = const_cast<vx_obj_tuple_t *>(&vx_const_empty_tuple_obj);
    }
    o->args = o_tuple;
    return VX_OBJ_FROM_PTR(o);
}

// The value is the first argument, or None without arguments. The attribute code uses this for the
// value of a StopIteration.
vx_obj_t vx_obj_exception_get_value(vx_obj_t self_in) {
    vx_obj_exception_t *self = vx_obj_exception_get_native(self_in);
    if (self->args->len == 0) {
        return vx_const_none;
    }
    return self->args->items[0];
}

// The text for an OSError's strerror: the error-number text as a str, or None.
static vx_obj_t errno_text(vx_obj_t n) {
    // The text may be unpacked into this local buffer, so it has to become a str object before the
    // method returns.
    char buf[50];
    const char *s = vx_common_errno_to_str(n, buf, sizeof(buf));
    if (s == nullptr) {
        return vx_const_none;
    }
    return vx_obj_new_str(s, strlen(s));
}

VX_NORETURN static void wrong_type_for(qstr attr, qstr type_name, vx_obj_t value) {
    // The message goes through variable arguments, where no conversion to a parameter type takes
    // place. The casts make each name arrive as the qstr that %q reads.
    vx_raise_msg_varg(&vx_type_TypeError, VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr, type_name,
        (qstr)VX_QSTR_None, (qstr)vx_obj_get_type(value)->name);
}

void vx_obj_exception_attr(vx_obj_t self_in, qstr attr, vx_obj_t *dest) {
    vx_obj_exception_t *self = vx_obj_exception_get_native(self_in);
    // On entry a null dest[0] asks for a load. The sentinel asks for a store when dest[1] holds a
    // value and for a delete when dest[1] is null. Leaving dest[0] as it was tells the caller that
    // the request was not handled, which is the answer to every delete.
    if (dest[0] != VX_OBJ_NULL) {
        // Store (or delete).
        if (dest[0] != VX_OBJ_SENTINEL || dest[1] == VX_OBJ_NULL) {
            return;
        }
        vx_obj_t value = dest[1];
        switch (attr) {
            case VX_QSTR___cause__:
                // The check comes before the assignment because wrong_type_for does not return, so
                // a bad value leaves the record unchanged.
                if (value != vx_const_none && !vx_obj_is_exception_instance(value)) {
                    wrong_type_for(attr, VX_QSTR_BaseException, value);
                }
                // None is stored as null and turned back into None on load, so the rest of the
                // code has one form of "no exception" in the field.
                self->cause = value == vx_const_none ? VX_OBJ_NULL : value;
                // Assigning a cause hides the context even when the value is None. With a None
                // cause, chain_next then finds neither and the printed chain stops at this
                // exception.
                self->suppress_context = true;
                break;
            case VX_QSTR___context__:
                if (value != vx_const_none && !vx_obj_is_exception_instance(value)) {
                    wrong_type_for(attr, VX_QSTR_BaseException, value);
                }
                self->context = value == vx_const_none ? VX_OBJ_NULL : value;
                break;
            case VX_QSTR___suppress_context__:
                self->suppress_context = vx_obj_is_true(value);
                break;
            case VX_QSTR___traceback__:
                if (value == vx_const_none) {
                    // None puts the shared empty record back rather than null, so a later
                    // vx_obj_exception_add_traceback starts with a new record.
                    self->traceback = EMPTY_TRACEBACK;
                } else if (vx_obj_is_type(value, &vx_type_traceback)) {
                    self->traceback = VX_OBJ_TO_PTR<vx_obj_traceback_t>(value);
                } else {
                    wrong_type_for(attr, VX_QSTR_traceback, value);
                }
                break;
            default:
                return;
        }
        // Clearing dest[0] reports that the store was done; the default case returns before
        // reaching this.
        dest[0] = VX_OBJ_NULL;
        return;
    }
    size_t n = self->args->len;
    // Unlike the printer, this accepts subclasses, so a TimeoutError has errno and strerror too.
    bool is_oserror = vx_obj_is_subclass_fast(VX_OBJ_FROM_PTR(self->base.type), VX_OBJ_FROM_PTR(&vx_type_OSError));
    switch (attr) {
        case VX_QSTR_args:
            dest[0] = VX_OBJ_FROM_PTR(self->args);
            return;
        case VX_QSTR_value:
            // For other types value stays unhandled, and the test is on the exact native type.
            if (self->base.type == &vx_type_StopIteration) {
                dest[0] = vx_obj_exception_get_value(self_in);
            }
            return;
        case VX_QSTR___cause__:
            dest[0] = self->cause ? self->cause : vx_const_none;
            return;
        case VX_QSTR___context__:
            dest[0] = self->context ? self->context : vx_const_none;
            return;
        case VX_QSTR___suppress_context__:
            dest[0] = vx_obj_new_bool(self->suppress_context);
            return;
        case VX_QSTR___traceback__:
            dest[0] = (self->traceback == nullptr || self->traceback == EMPTY_TRACEBACK)
                ? vx_const_none : VX_OBJ_FROM_PTR(self->traceback);
            return;
        default:
            break;
    }
    if (!is_oserror) {
        return;
    }
    switch (attr) {
        case VX_QSTR_errno:
            dest[0] = n > 0 ? self->args->items[0] : vx_const_none;
            break;
        case VX_QSTR_strerror:
            // An explicit second argument wins over the looked-up text: with (2, "x") strerror is
            // "x", and with (2,) it is the text for error 2.
            if (n >= 2) {
                dest[0] = self->args->items[1];
            } else if (n == 1) {
                dest[0] = errno_text(self->args->items[0]);
            } else {
                dest[0] = vx_const_none;
            }
            break;
        case VX_QSTR_filename:
            dest[0] = n > 2 ? self->args->items[2] : vx_const_none;
            break;
        case VX_QSTR_filename2:
            // Index 3 is passed over on purpose: in Python's argument order for OSError that place
            // belongs to winerror, and the second file name follows it.
            dest[0] = n > 4 ? self->args->items[4] : vx_const_none;
            break;
        default:
            break;
    }
}

// The hierarchy. Every type shares the constructor, printer and attributes.
#define VX_DEFINE_EXCEPTION(exc_name, base_name)                                                      \
    VX_DEFINE_CONST_OBJ_TYPE(vx_type_##exc_name, VX_QSTR_##exc_name, 0,                                  \
        vx_slot_make_new(vx_obj_exception_make_new), vx_slot_print(vx_obj_exception_print),            \
        vx_slot_attr(vx_obj_exception_attr), vx_slot_parent(&vx_type_##base_name))

// The root is written out because it has no parent slot, which the macro always fills in.
VX_DEFINE_CONST_OBJ_TYPE(vx_type_BaseException, VX_QSTR_BaseException, 0,
    vx_slot_make_new(vx_obj_exception_make_new), vx_slot_print(vx_obj_exception_print),
    vx_slot_attr(vx_obj_exception_attr));

// A new native exception type should be declared through the macro: the instance test looks for
// the shared constructor, so a type with its own constructor would not have its instances
// recognised as native exceptions.
VX_DEFINE_EXCEPTION(Exception, BaseException);
VX_DEFINE_EXCEPTION(GeneratorExit, BaseException);
VX_DEFINE_EXCEPTION(KeyboardInterrupt, BaseException);
VX_DEFINE_EXCEPTION(ReloadException, BaseException);
VX_DEFINE_EXCEPTION(SystemExit, BaseException);
VX_DEFINE_EXCEPTION(ArithmeticError, Exception);
VX_DEFINE_EXCEPTION(AssertionError, Exception);
VX_DEFINE_EXCEPTION(AttributeError, Exception);
VX_DEFINE_EXCEPTION(EOFError, Exception);
VX_DEFINE_EXCEPTION(ImportError, Exception);
VX_DEFINE_EXCEPTION(LookupError, Exception);
VX_DEFINE_EXCEPTION(MemoryError, Exception);
VX_DEFINE_EXCEPTION(NameError, Exception);
VX_DEFINE_EXCEPTION(OSError, Exception);
VX_DEFINE_EXCEPTION(RuntimeError, Exception);
VX_DEFINE_EXCEPTION(StopAsyncIteration, Exception);
VX_DEFINE_EXCEPTION(StopIteration, Exception);
VX_DEFINE_EXCEPTION(SyntaxError, Exception);
VX_DEFINE_EXCEPTION(TypeError, Exception);
VX_DEFINE_EXCEPTION(ValueError, Exception);
VX_DEFINE_EXCEPTION(Warning, Exception);
VX_DEFINE_EXCEPTION(OverflowError, ArithmeticError);
VX_DEFINE_EXCEPTION(ZeroDivisionError, ArithmeticError);
VX_DEFINE_EXCEPTION(IndexError, LookupError);
VX_DEFINE_EXCEPTION(KeyError, LookupError);
VX_DEFINE_EXCEPTION(ConnectionError, OSError);
VX_DEFINE_EXCEPTION(TimeoutError, OSError);
VX_DEFINE_EXCEPTION(BrokenPipeError, ConnectionError);
VX_DEFINE_EXCEPTION(NotImplementedError, RuntimeError);
VX_DEFINE_EXCEPTION(IndentationError, SyntaxError);
VX_DEFINE_EXCEPTION(UnicodeError, ValueError);
VX_DEFINE_EXCEPTION(FutureWarning, Warning);

// ---- Creation ----------------------------------------------------------------

vx_obj_t vx_obj_new_exception(const vx_obj_type_t *exc_type) {
    return vx_obj_new_exception_args(exc_type, 0, nullptr);
}

vx_obj_t vx_obj_new_exception_arg1(const vx_obj_type_t *exc_type, vx_obj_t arg) {
    return vx_obj_new_exception_args(exc_type, 1, &arg);
}

vx_obj_t vx_obj_new_exception_args(const vx_obj_type_t *exc_type, size_t n_args, const vx_obj_t *args) {
    // Creation goes through the type's own slot with no keyword arguments, so exc_type must have a
    // make_new.
    return VX_OBJ_TYPE_GET_SLOT(exc_type, make_new)(exc_type, n_args, 0, args);
}

vx_obj_t vx_obj_new_exception_msg(const vx_obj_type_t *exc_type, const compressed_string *msg) {
    // The text still passes through the formatter, with no arguments behind it, so it must not
    // contain a conversion that would read one.
    return vx_obj_new_exception_msg_varg(exc_type, msg);
}

vx_obj_t vx_obj_new_exception_msg_varg(const vx_obj_type_t *exc_type, const compressed_string *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vx_obj_t exc = vx_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return exc;
}

// A printer into a heap buffer that degrades instead of raising: when the
// buffer cannot grow the text is cut at what fits.
struct exc_text_t {
    // Writes keep len, which leaves out the terminator, below alloc, so the closing zero byte has
    // room at buf[len].
    char *buf;
    size_t alloc;
    size_t len;
};

static void exc_add_strn(void *data, const char *str, size_t len) {
    exc_text_t *t = static_cast<exc_text_t *>(data);
    if (t->buf == nullptr) {
        return;
    }
    // The extra 1 keeps room for the terminator. With alloc 20 and len 18, adding 5 characters
    // needs 24, so the buffer grows to 20 + 5 + 16 = 41 bytes.
    if (t->len + len + 1 > t->alloc) {
        size_t new_alloc = t->alloc + len + 16;
        char *nb = static_cast<char *>(m_realloc_maybe(t->buf, new_alloc, true));
        if (nb == nullptr) {
            // The old buffer is still valid after a failed growth, so what fits is written. In the
            // same example 20 - 18 - 1 = 1 character is copied, which leaves the last byte for the
            // terminator.
            len = t->alloc - t->len - 1;
        } else {
            t->buf = nb;
            t->alloc = new_alloc;
        }
    }
    memcpy(t->buf + t->len, str, len);
    t->len += len;
}

vx_obj_t vx_obj_new_exception_msg_vlist(const vx_obj_type_t *exc_type, const compressed_string *fmt, va_list ap) {
    if (fmt == nullptr) {
        return vx_obj_new_exception(exc_type);
    }
    // When the heap cannot be used at all, as the call tells, the exception is made without a
    // message and the constructor falls back on its emergency record.
    if (!gc_alloc_possible()) {
        return vx_obj_new_exception(exc_type);
    }
    // The string record first, so that running out of memory gives no arguments.
    vx_obj_str_t *o_str = static_cast<vx_obj_str_t *>(m_malloc_maybe(sizeof(vx_obj_str_t)));
    if (o_str == nullptr) {
        return vx_obj_new_exception(exc_type);
    }
    o_str->base.type = &vx_type_str;
    // The length of the unpacked format is only a first guess at the result's size; exc_add_strn
    // enlarges the buffer when inserted values make the text longer.
    size_t alloc = decompress_length(fmt);
    exc_text_t text = {static_cast<char *>(m_malloc_maybe_without_collect(alloc)), alloc, 0};
    // Failing here differs from failing on the string record: the exception then has one argument,
    // an empty string, instead of none.
    if (text.buf == nullptr) {
        o_str->data = reinterpret_cast<const byte *>("");
        o_str->len = 0;
    } else {
        // The format is unpacked on the stack, so formatting needs no further heap block, but a
        // long format takes that much stack.
        char fmt_text[decompress_length(fmt)];
        decompress(fmt, fmt_text);
        vx_print_t print = {&text, exc_add_strn};
        vx_vprintf(&print, fmt_text, ap);
        // The formatter delivers pieces without a terminator, so it is added once at the end and
        // not counted in the length.
        text.buf[text.len] = '\0';
        o_str->data = reinterpret_cast<const byte *>(text.buf);
        o_str->len = text.len;
    }
    // The string record is filled by hand, so its hash must be computed here, after the final text
    // and length are known.
    o_str->hash = qstr_compute_hash(o_str->data, o_str->len);
    vx_obj_t arg = VX_OBJ_FROM_PTR(o_str);
    return vx_obj_new_exception_args(exc_type, 1, &arg);
}

void vx_obj_exception_initialize0(vx_obj_exception_t *o_exc, const vx_obj_type_t *type) {
    // The type has to be set first: the clearing call below finds the native record by looking at
    // this object's type.
    o_exc->base.type = type;
    o_exc->args = const_cast<vx_obj_tuple_t *>(&vx_const_empty_tuple_obj);
    vx_obj_exception_clear_traceback(VX_OBJ_FROM_PTR(o_exc));
}

// ---- Queries --------------------------------------------------------------------

bool vx_obj_is_exception_type(vx_obj_t self_in) {
    if (!vx_obj_is_type(self_in, &vx_type_type)) {
        return false;
    }
    const vx_obj_type_t *self = VX_OBJ_TO_PTR<const vx_obj_type_t>(self_in);
    // The shared constructor settles the native types without walking the hierarchy. Classes
    // derived in Python are found by the subclass test below.
    if (VX_OBJ_TYPE_HAS_SLOT(self, make_new) && VX_OBJ_TYPE_GET_SLOT(self, make_new) == vx_obj_exception_make_new) {
        return true;
    }
    return vx_obj_is_subclass_fast(self_in, VX_OBJ_FROM_PTR(&vx_type_BaseException));
}

bool vx_obj_is_native_exception_instance(vx_obj_t self_in) {
    if (!vx_obj_is_obj(self_in)) {
        return false;
    }
    const vx_obj_type_t *type = vx_obj_get_type(self_in);
    return VX_OBJ_TYPE_HAS_SLOT(type, make_new) && VX_OBJ_TYPE_GET_SLOT(type, make_new) == vx_obj_exception_make_new;
}

bool vx_obj_is_exception_instance(vx_obj_t self_in) {
    // The native part of a Python subclass's instance counts once it is built.
    vx_obj_t native = vx_obj_exception_native_of(self_in);
    // The native part can still be the marker of an instance whose base constructor has not run.
    // Testing it again rejects that marker, so callers may read the record's fields after a true
    // result.
    return native != VX_OBJ_NULL && vx_obj_is_native_exception_instance(native);
}

bool vx_obj_exception_match(vx_obj_t exc, vx_obj_t exc_type) {
    // exc may be an instance or already a type. An instance is replaced by its own type, so a
    // Python subclass is matched by its full ancestry and not just by its native base.
    if (vx_obj_is_exception_instance(exc)) {
        exc = VX_OBJ_FROM_PTR(vx_obj_get_type(exc));
    }
    return vx_obj_is_subclass_fast(exc, exc_type);
}

// ---- Tracebacks --------------------------------------------------------------------

void vx_obj_exception_clear_traceback(vx_obj_t self_in) {
    // More than the traceback is reset: cause, context and the flags go as well, so a caller that
    // wants to keep the links must set them after this call.
    vx_obj_exception_t *self = vx_obj_exception_get_native(self_in);
    self->traceback = EMPTY_TRACEBACK;
    self->cause = VX_OBJ_NULL;
    self->context = VX_OBJ_NULL;
    self->suppress_context = false;
    self->marked = false;
}

void vx_obj_exception_add_traceback(vx_obj_t self_in, qstr file, size_t line, qstr block) {
    vx_obj_exception_t *self = vx_obj_exception_get_native(self_in);
    // The shared empty record is constant, so the first entry needs a record of its own.
    if (self->traceback == nullptr || self->traceback == EMPTY_TRACEBACK) {
        vx_obj_traceback_t *tb = static_cast<vx_obj_traceback_t *>(m_malloc_maybe(sizeof(vx_obj_traceback_t)));
        if (tb == nullptr) {
            // The emergency record is shared like the emergency exception, and the lines below
            // reset it for its new user.
            tb = &VX_STATE_VM(vx_emergency_traceback_obj);
        }
        tb->base.type = &vx_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        self->traceback = tb;
    }
    vx_obj_traceback_t *tb = self->traceback;
    if (tb->data == nullptr) {
        tb->data = static_cast<size_t *>(m_malloc_maybe(3 * sizeof(size_t)));
        if (tb->data == nullptr) {
            // Without memory the entry is dropped and the exception stays usable. Its data remains
            // null, so the next call tries again.
            return;
        }
        tb->alloc = 3;
        tb->len = 0;
    } else if (tb->len + 2 >= tb->alloc) {
        size_t *nd = static_cast<size_t *>(m_realloc_maybe(tb->data, (tb->alloc + 3) * sizeof(size_t), true));
        if (nd == nullptr) {
            return;
        }
        tb->data = nd;
        tb->alloc += 3;
    }
    // The length moves only once there is room, so a failed growth leaves the earlier entries
    // complete and the count a multiple of three.
    size_t *tb_data = &tb->data[tb->len];
    tb->len += 3;
    tb_data[0] = file;
    tb_data[1] = line;
    tb_data[2] = block;
}

void vx_obj_exception_get_traceback(vx_obj_t self_in, size_t *n, size_t **values) {
    vx_obj_exception_t *self = vx_obj_exception_get_native(self_in);
    if (self->traceback == nullptr) {
        *n = 0;
        *values = nullptr;
    } else {
        *n = self->traceback->len;
        *values = self->traceback->data;
    }
}

// ---- Printing uncaught exceptions -----------------------------------------------------

// Reads an attribute under protection: any exception gives null.
static vx_obj_t load_attr_protected(vx_obj_t obj, qstr attr) {
    nlr_buf_t nlr;
    // nlr_push gives 0 when the protected part starts and a nonzero value when an exception jumps
    // back. The normal path must pop the buffer before returning, since it lives in this stack
    // frame.
    if (nlr_push(&nlr) == 0) {
        vx_obj_t v = vx_load_attr_maybe(obj, attr);
        nlr_pop();
        return v;
    }
    return VX_OBJ_NULL;
}

static void print_traceback_entry(const vx_print_t *print, const size_t *v) {
    vx_cprintf(print, VX_ERROR_TEXT("  File \"%q\", line %d"), (qstr)v[0], (int)v[1]);
    // A null block name means the entry has no enclosing block to show, so the line ends after the
    // line number.
    if (v[2] == VX_QSTR_NULL) {
        vx_print_str(print, "\n");
    } else {
        vx_cprintf(print, VX_ERROR_TEXT(", in %q\r\n"), (qstr)v[2]);
    }
}

// The exception a printed chain continues with after exc (the native record
// of its context, else of its cause), or null; *msg is the line printed
// between the two.
static vx_obj_exception_t *chain_next(vx_obj_t exc, const compressed_string **msg) {
    vx_obj_exception_t *native = vx_obj_exception_get_native(exc);
    vx_obj_t chained = VX_OBJ_NULL;
    // The context has precedence unless suppressed. The cause is used when the context is
    // suppressed or absent, and *msg is rewritten to suit. It is set on every path but has meaning
    // only when the result is not null.
    if (!native->suppress_context) {
        chained = load_attr_protected(exc, VX_QSTR___context__);
        *msg = VX_ERROR_TEXT("During handling of the above exception, another exception occurred:");
    }
    if (native->suppress_context || chained == VX_OBJ_NULL || chained == vx_const_none) {
        chained = load_attr_protected(exc, VX_QSTR___cause__);
        *msg = VX_ERROR_TEXT("The above exception was the direct cause of the following exception:");
    }
    if (chained == VX_OBJ_NULL || !vx_obj_is_exception_instance(chained)) {
        return nullptr;
    }
    return vx_obj_exception_get_native(chained);
}

// The exception k links along the chain from exc.
static vx_obj_t chain_walk(vx_obj_t exc, size_t k) {
    const compressed_string *msg;
    // k must not exceed the number of links, because the next step would read from a null record.
    for (; k > 0; k--) {
        exc = VX_OBJ_FROM_PTR(chain_next(exc, &msg));
    }
    return exc;
}

// One exception: its traceback entries (within the limit) and its line.
static void print_one_exception(const vx_print_t *print, vx_obj_t exc, vx_int_t limit) {
    size_t n, *values;
    vx_obj_exception_get_traceback(exc, &n, &values);
    if (n > 0) {
        vx_cprintf(print, VX_ERROR_TEXT("Traceback (most recent call last):\r\n"));
        size_t entries = n / 3;
        // Entries were added innermost first. A positive limit keeps the
        // outermost entries; a negative one the innermost, innermost first.
        if (limit < 0) {
            // Limit -2 with 5 entries prints entries 0 and 1; a limit larger than the count is cut
            // to the count.
            size_t k = (size_t)(-limit) < entries ? (size_t)(-limit) : entries;
            for (size_t i = 0; i < k; i++) {
                print_traceback_entry(print, values + i * 3);
            }
        } else {
            // Limit 2 with 5 entries gives last = 3, so entries 4 and 3 are printed. Limit 0
            // leaves last at 0 and prints all of them.
            size_t last = 0;
            if (limit > 0 && (size_t)limit < entries) {
                last = entries - (size_t)limit;
            }
            for (size_t i = entries; i > last; i--) {
                print_traceback_entry(print, values + (i - 1) * 3);
            }
        }
    }
    vx_obj_print_helper(print, exc, PRINT_EXC);
    vx_print_str(print, "\n");
}

// Prints the n exceptions of the chain from exc, the oldest (the last)
// first, each followed by the line leading to the next newer one. The older
// half goes first, then the newer: the recursion is as deep as the bits of
// n, however long the chain, and walking it again costs n log n steps.
static void print_chain(const vx_print_t *print, vx_obj_t exc, size_t n, vx_int_t limit) {
    // n must be at least 1. It also ends the recursion, since two or more always split into two
    // non-empty halves.
    if (n == 1) {
        print_one_exception(print, exc, limit);
        return;
    }
    // For n = 5, newer is 2: links 4, 3 and 2 are printed first, then the joining line, then links
    // 1 and 0.
    size_t newer = n / 2;
    vx_obj_t newest_of_older = chain_walk(exc, newer);
    print_chain(print, newest_of_older, n - newer, limit);
    const compressed_string *msg;
    // The joining line belongs to the last exception of the newer half, link 1 in that example, so
    // it is fetched again from there.
    chain_next(chain_walk(exc, newer - 1), &msg);
    vx_print_str(print, "\n");
    vx_cprintf(print, msg);
    vx_print_str(print, "\n\n");
    print_chain(print, exc, newer, limit);
}

void vx_obj_print_exception_with_limit(const vx_print_t *print, vx_obj_t exc, vx_int_t limit) {
    if (!vx_obj_is_exception_instance(exc)) {
        vx_obj_print_helper(print, exc, PRINT_EXC);
        vx_print_str(print, "\n");
        return;
    }
    // Count the chain, marking each exception: it ends at one that has no
    // chained exception or one already marked (a cycle, or a chain being
    // printed further out). The newest one counts even when marked.
    vx_obj_exception_t *native = vx_obj_exception_get_native(exc);
    // The old mark is kept because an outer print may have set it and still depend on it. The
    // other exceptions need no such copy, as the count takes in only unmarked ones.
    bool was_marked = native->marked;
    native->marked = true;
    size_t n = 1;
    const compressed_string *msg;
    for (vx_obj_exception_t *e = chain_next(exc, &msg); e != nullptr && !e->marked;
         e = chain_next(VX_OBJ_FROM_PTR(e), &msg)) {
        e->marked = true;
        n++;
    }
    print_chain(print, exc, n, limit);
    // Unmark what the count marked.
    vx_obj_t e = exc;
    // Steps are counted rather than followed to the end, because a cycle has no end. If two
    // exceptions are each other's context, n is 2 and one step unmarks the second.
    for (size_t i = 1; i < n; i++) {
        e = VX_OBJ_FROM_PTR(chain_next(e, &msg));
        vx_obj_exception_get_native(e)->marked = false;
    }
    native->marked = was_marked;
}

void vx_obj_print_exception(const vx_print_t *print, vx_obj_t exc) {
    // A limit of 0 means no limit.
    vx_obj_print_exception_with_limit(print, exc, 0);
}
