// Printing arrays the way numpy lays them out: nested brackets, elements
// padded to one width (floats aligned on their decimal point), rows broken
// at 75 columns, and arrays of more than 1000 elements summarised with
// "..." after the first and before the last three entries of each axis.
// Numbers are written with the firmware's own float formatting. repr adds
// "array(" and the dtype when it is not one a Python value gives (float,
// bool).
#include <cstring>

#include "extmod/ulab/ndarray.h"
#include "py/vxprint.h"

#define LINE_WIDTH (75)
#define EDGE_ITEMS (3)
#define SUMMARY_THRESHOLD (1000)
#define TEXT_MAX (24)

struct layout_t {
    const vx_print_t *print;
    ulab_ndarray_t *a;
    const char *sep;
    size_t sep_len;
    size_t indent;
    bool summary;
    bool align_point;   // floats written with a decimal point: align on it
    size_t width;       // widest element
    size_t left;        // widest part before the point
    size_t right;       // widest part from the point on
    size_t special;     // widest inf or nan (no point: right-aligned)
    size_t col;         // the column printing has reached
};

// The text of one element; returns its length.
static size_t element_text(uint8_t dtype, const byte *p, char *buf) {
    if (dtype == ULAB_BOOL) {
        strcpy(buf, *p ? "True" : "False");
        return strlen(buf);
    }
    if (dtype == ULAB_FLOAT) {
        int n = vx_format_float(*reinterpret_cast<const float *>(p), buf, TEXT_MAX - 3, 'g', 99, 0);
        if (!strchr(buf, '.') && !strchr(buf, 'e') && !strchr(buf, 'n')) {
            buf[n++] = '.';
            buf[n++] = '0';
            buf[n] = 0;
        }
        return (size_t)n;
    }
    int32_t v;
    ulab_conv[dtype][ULAB_INT32](p, 0, reinterpret_cast<byte *>(&v), 0, 1);
    char num[12];
    size_t len = 0;
    uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    do {
        num[len++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    size_t n = 0;
    if (v < 0) {
        buf[n++] = '-';
    }
    while (len) {
        buf[n++] = num[--len];
    }
    buf[n] = 0;
    return n;
}

static size_t point_at(const char *t, size_t len) {
    const char *dot = strchr(t, '.');
    return dot ? (size_t)(dot - t) : len;
}

// Whether index i of an axis of length n is printed (summaries skip the
// middle); *gap is set at the first skipped index.
static bool shown(const layout_t *l, size_t n, size_t i, bool *gap) {
    *gap = false;
    if (!l->summary || n <= 2 * EDGE_ITEMS) {
        return true;
    }
    if (i < EDGE_ITEMS || i >= n - EDGE_ITEMS) {
        return true;
    }
    *gap = i == EDGE_ITEMS;
    return false;
}

static void measure(layout_t *l, size_t dim, const byte *p) {
    ulab_ndarray_t *a = l->a;
    size_t n = a->shape[dim];
    for (size_t i = 0; i < n; i++) {
        bool gap;
        if (!shown(l, n, i, &gap)) {
            continue;
        }
        const byte *q = p + (int32_t)i * a->strides[dim];
        if (dim + 1 < a->ndim) {
            measure(l, dim + 1, q);
            continue;
        }
        char t[TEXT_MAX];
        size_t len = element_text(a->dtype, q, t);
        if (strchr(t, 'e')) {
            l->align_point = false;
        }
        l->width = len > l->width ? len : l->width;
        if (a->dtype == ULAB_FLOAT && (strchr(t, 'n'))) {
            l->special = len > l->special ? len : l->special;
            continue;
        }
        size_t pt = point_at(t, len);
        l->left = pt > l->left ? pt : l->left;
        l->right = len - pt > l->right ? len - pt : l->right;
    }
}

static void put(layout_t *l, const char *s, size_t len) {
    vx_print_strn(l->print, s, len, 0, ' ', 0);
    l->col += len;
}

static void spaces(layout_t *l, size_t n) {
    static const char blanks[] = "                                ";
    while (n) {
        size_t k = n < sizeof(blanks) - 1 ? n : sizeof(blanks) - 1;
        put(l, blanks, k);
        n -= k;
    }
}

static void newline(layout_t *l, size_t lines, size_t prefix) {
    for (size_t i = 0; i < lines; i++) {
        vx_print_strn(l->print, "\n", 1, 0, ' ', 0);
    }
    l->col = 0;
    spaces(l, prefix);
}

static void write_element(layout_t *l, const byte *p) {
    char t[TEXT_MAX];
    size_t len = element_text(l->a->dtype, p, t);
    if (l->align_point) {
        size_t total = l->left + l->right > l->special ? l->left + l->right : l->special;
        if (strchr(t, 'n')) {
            spaces(l, total - len);
            put(l, t, len);
            return;
        }
        size_t pt = point_at(t, len);
        spaces(l, total - (l->left + l->right) + l->left - pt);
        put(l, t, len);
        spaces(l, l->right - (len - pt));
    } else {
        spaces(l, l->width - len);
        put(l, t, len);
    }
}

static void write_dim(layout_t *l, size_t dim, const byte *p) {
    ulab_ndarray_t *a = l->a;
    size_t n = a->shape[dim];
    size_t prefix = l->indent + dim + 1;
    size_t elem_width = !l->align_point ? l->width : l->left + l->right > l->special ? l->left + l->right : l->special;
    // The separator without its trailing blank, for line ends.
    size_t sep_trim = l->sep_len && l->sep[l->sep_len - 1] == ' ' ? l->sep_len - 1 : l->sep_len;
    put(l, "[", 1);
    bool first = true;
    for (size_t i = 0; i < n; i++) {
        bool gap;
        if (!shown(l, n, i, &gap)) {
            if (gap) {
                if (dim + 1 == a->ndim) {
                    put(l, l->sep, l->sep_len);
                    put(l, "...", 3);
                } else {
                    put(l, l->sep, sep_trim);
                    newline(l, a->ndim - dim - 1, prefix);
                    put(l, "...", 3);
                }
                first = false;
            }
            continue;
        }
        const byte *q = p + (int32_t)i * a->strides[dim];
        if (dim + 1 < a->ndim) {
            if (!first) {
                put(l, l->sep, sep_trim);
                newline(l, a->ndim - dim - 1, prefix);
            }
            write_dim(l, dim + 1, q);
        } else {
            if (!first) {
                if (l->col + l->sep_len + elem_width + 1 > LINE_WIDTH) {
                    put(l, l->sep, sep_trim);
                    newline(l, 1, prefix);
                } else {
                    put(l, l->sep, l->sep_len);
                }
            }
            write_element(l, q);
        }
        first = false;
    }
    put(l, "]", 1);
}

void ulab_ndarray_print(const vx_print_t *print, vx_obj_t self_in, vx_print_kind_t kind) {
    ulab_ndarray_t *a = VX_OBJ_TO_PTR<ulab_ndarray_t>(self_in);
    bool repr = (kind & ~PRINT_EXC_SUBCLASS) != PRINT_STR;
    layout_t l;
    l.print = print;
    l.a = a;
    l.sep = repr ? ", " : " ";
    l.sep_len = repr ? 2 : 1;
    l.indent = repr ? 6 : 0;
    l.summary = a->size > SUMMARY_THRESHOLD;
    l.align_point = a->dtype == ULAB_FLOAT;
    l.width = l.left = l.right = l.special = 0;
    l.col = 0;
    byte *p = ulab_data(a);
    if (repr) {
        put(&l, "array(", 6);
    }
    if (a->ndim == 0) {
        char t[TEXT_MAX];
        put(&l, t, element_text(a->dtype, p, t));
    } else if (a->size == 0) {
        put(&l, "[]", 2);
        if (repr && a->ndim > 1) {
            vx_printf(print, ", shape=(");
            for (size_t d = 0; d < a->ndim; d++) {
                vx_printf(print, d ? ", %u" : "%u", (unsigned)a->shape[d]);
            }
            vx_printf(print, a->ndim == 1 ? ",)" : ")");
        }
    } else {
        measure(&l, 0, p);
        write_dim(&l, 0, p);
    }
    if (repr) {
        if (a->dtype != ULAB_FLOAT && a->dtype != ULAB_BOOL) {
            vx_printf(print, ", dtype=%q", ulab_dtype_info[a->dtype].name);
        } else if (a->size == 0 && a->dtype == ULAB_BOOL) {
            vx_printf(print, ", dtype=bool");
        }
        put(&l, ")", 1);
    }
}
