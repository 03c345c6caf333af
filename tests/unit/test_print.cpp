// Byte buffers, padding, the formatter and stored messages.
#include <string>

#include "tests/unit/test_support.h"
#include "py/vxprint.h"

// Checks growable and fixed byte buffers, the printf-style formatter, padding and integer layout,
// stored messages, and the text of exceptions and tracebacks. Printed output goes through cap,
// whose callback appends to the shared string out, and the whole text is then compared. Because
// out keeps its contents between calls, it must be cleared before each new print; fmt does that
// itself, while direct callers do it by hand. The buffer tests don't use out and look at the
// buffer's own bytes and length.
class Print : public VmTest {};

static std::string out;
static void capture(void *, const char *s, size_t n) {
    out.append(s, n);
}
static const vx_print_t cap = {nullptr, capture};

// Returns a copy of out, so a table can hold many results although each call wipes the shared
// string first.
template <typename... A>
static std::string fmt(const char *f, A... a) {
    out.clear();
    vx_printf(&cap, f, a...);
    return out;
}

TEST_F(Print, BufferGrowthAndEdits) {
    vstr_t v;
    vstr_init(&v, 32);
    vstr_add_strn(&v, "012345678901234567890123456789", 30);
    // The first 30 bytes fit in the initial 32; these 10 raise the need to 40 and force a
    // reallocation.
    vstr_add_strn(&v, "abcdefghij", 10);
    EXPECT_EQ(v.alloc, 64u); // (40 & ~7) + 24
    EXPECT_EQ(std::string(v.buf, v.len), "012345678901234567890123456789abcdefghij");
    // Cutting more than the buffer holds empties it; the length must not wrap below zero.
    vstr_cut_tail_bytes(&v, 1000);
    EXPECT_EQ(v.len, 0u);
    vstr_add_str(&v, "hello");
    // Offset 99 is past the end, so the gap is placed at the current length, 5. The caller has to
    // fill the returned bytes.
    char *gap = vstr_ins_blank_bytes(&v, 99, 3);
    memcpy(gap, "!!!", 3);
    EXPECT_EQ(std::string(v.buf, v.len), "hello!!!");
    vstr_cut_out_bytes(&v, 1, 2);
    EXPECT_EQ(std::string(v.buf, v.len), "hlo!!!");
    // A cut that runs past the end just truncates at its start, and the next one, starting beyond
    // the length of 3, changes nothing.
    vstr_cut_out_bytes(&v, 3, 99);
    EXPECT_EQ(std::string(v.buf, v.len), "hlo");
    vstr_cut_out_bytes(&v, 7, 1);
    EXPECT_EQ(std::string(vstr_null_terminated_str(&v)), "hlo");
    vstr_clear(&v);

    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, 10 in all, so the buffer must grow
    // from 4 while encoding.
    vstr_init(&v, 4);
    for (unichar c : {0x41u, 0xe9u, 0x20acu, 0x1f600u}) {
        vstr_add_char(&v, c);
    }
    EXPECT_EQ(std::string(v.buf, v.len), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    vstr_clear(&v);
}

TEST_F(Print, FixedBufferOverflowRaises) {
    char buf[4];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    vstr_add_strn(&v, "abcd", 4);
    // All four bytes are in use, and a fixed buffer can't be reallocated, so the fifth byte
    // raises. The exception carries no message, hence the empty text after the colon.
    vx_obj_t exc = catch_raise([&] { vstr_add_byte(&v, 'e'); });
    EXPECT_EQ(exception_text(exc), "RuntimeError: ");
}

TEST_F(Print, FormatterConversions) {
    // The sign counts towards the width, so -42 in %05d gets two zeros, after the minus. An
    // unknown conversion prints its own letter, and a lone % at the end prints nothing. That is
    // why %*s gives *s: the star is taken as an unknown conversion and the s is plain text.
    struct {
        std::string got, want;
    } cases[] = {
        {fmt("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
        {fmt("%.3s", "abcdef"), "abc"},
        {fmt("%.2q", (qstr)VX_QSTR_append), "ap"},
        {fmt("%q", (qstr)VX_QSTR__lt_module_gt_), "<module>"},
        {fmt("%b %b", 1, 0), "true false"},
        {fmt("%u %x %X", 4000000000u, 0xbeefu, 0xbeefu), "4000000000 beef BEEF"},
        {fmt("%c%c", 'o', 'k'), "ok"},
        {fmt("%+d % d %d", 5, 5, -5), "+5  5 -5"},
        {fmt("100%% %y"), "100% y"},
        {fmt("%d", 0), "0"},
        {fmt("%s", "trailing %"), "trailing %"},
        {fmt("end%"), "end"},
        {fmt("%*s", "x"), "*s"}, // only the precision may come from an argument
        {fmt("%.*s", 2, "abc"), "ab"},
        {fmt("%-4s|%4s", "ab", "ab"), "ab  |  ab"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
    out.clear();
    vx_printf(&cap, "%p", (void *)0x1234);
    EXPECT_EQ(out, "0x1234");
}

TEST_F(Print, PaddingRules) {
    out.clear();
    vx_print_strn(&cap, "ab", 2, VX_FMT_CENTER, ' ', 7);
    EXPECT_EQ(out, "  ab   "); // the odd space goes right
    out.clear();
    vx_print_strn(&cap, "ab", 2, 0, '*', 5);
    EXPECT_EQ(out, "***ab");
    out.clear();
    vx_print_strn(&cap, "x", 1, VX_FMT_LEFT, ' ', 40);
    EXPECT_EQ(out, "x" + std::string(39, ' '));
    out.clear();
    // Width is a minimum: text longer than it is printed whole.
    vx_print_strn(&cap, "toolong", 7, 0, ' ', 3);
    EXPECT_EQ(out, "toolong");
}

TEST_F(Print, GroupedZeroPaddingContinuesTheGroups) {
    // Zeros are added as digits, so separators continue through them, and a result may not start
    // with a separator. 1234 at width 8 would be ",001,234", so one more zero makes it 9 long, the
    // same as at width 9. Commas split groups of three and underscores groups of four, even for
    // the decimal 5.
    struct {
        vx_int_t value;
        char sep;
        int width;
        const char *want;
    } cases[] = {
        {1234, ',', 8, "0,001,234"},
        {1234, ',', 10, "00,001,234"},
        {1234, ',', 9, "0,001,234"},
        {1234, ',', 11, "000,001,234"},
        {5, '_', 7, "00_0005"},
        {0x12345, '_', 12, "00_0001_2345"},
    };
    for (auto &c : cases) {
        out.clear();
        // Just the 0x12345 row is printed in hexadecimal; its digits would not match in base 10.
        unsigned base = c.value == 0x12345 ? 16 : 10;
        vx_print_vx_int(&cap, VX_OBJ_NEW_SMALL_INT(c.value), base, 'a', VX_FMT_SEP(c.sep), '0', c.width, 0);
        EXPECT_EQ(out, c.want) << c.value << " width " << c.width;
    }
}

TEST_F(Print, IntegerPrefixesSignsAndPrecision) {
    // VX_FMT_ZERO_SIGN puts the fill after the sign or prefix: 5 in binary at width 8 is 0b000101
    // with it and 0000b101 without. Precision counts digits alone, so -7 with precision 4 becomes
    // -0007, and the width of 8 then adds three spaces.
    struct {
        vx_int_t value;
        unsigned base;
        int base_char;
        unsigned flags;
        char fill;
        int width, prec;
        const char *want;
    } cases[] = {
        {255, 16, 'a', VX_FMT_PREFIX, ' ', 0, 0, "0xff"},
        {255, 16, 'A', VX_FMT_PREFIX, ' ', 0, 0, "0XFF"},
        {8, 8, 'a', VX_FMT_PREFIX | VX_FMT_OCTAL_O, ' ', 0, 0, "0o10"},
        {5, 2, 'a', VX_FMT_PREFIX | VX_FMT_ZERO_SIGN, '0', 8, 0, "0b000101"},
        {5, 2, 'a', VX_FMT_PREFIX, '0', 8, 0, "0000b101"},
        {-42, 10, 'a', 0, ' ', 6, 0, "   -42"},
        {42, 10, 'a', VX_FMT_PLUS, ' ', 0, 0, "+42"},
        {42, 10, 'a', VX_FMT_SPACE, ' ', 0, 0, " 42"},
        {-7, 10, 'a', 0, ' ', 8, 4, "   -0007"},
        {7, 10, 'a', VX_FMT_LEFT, ' ', 8, 4, "0007    "},
        {-7, 10, 'a', VX_FMT_ZERO_SIGN, '0', 6, 0, "-00007"},
        {1234567, 10, 'a', VX_FMT_SEP(','), ' ', 0, 0, "1,234,567"},
        {-1073741824, 10, 'a', 0, ' ', 0, 0, "-1073741824"},
    };
    for (auto &c : cases) {
        out.clear();
        vx_print_vx_int(&cap, VX_OBJ_NEW_SMALL_INT(c.value), c.base, c.base_char, c.flags, c.fill, c.width, c.prec);
        EXPECT_EQ(out, c.want) << c.value;
    }
}

TEST_F(Print, StoredMessagesDecodeToTheirText) {
    struct {
        const compressed_string *msg;
        const char *text;
    } cases[] = {
        {VX_ERROR_TEXT("maximum recursion depth exceeded"), "maximum recursion depth exceeded"},
        {VX_ERROR_TEXT("name too long"), "name too long"},
        {VX_ERROR_TEXT("%q must be of type %q or %q, not %q"), "%q must be of type %q or %q, not %q"},
        {VX_ERROR_TEXT("Traceback (most recent call last):\r\n"), "Traceback (most recent call last):\r\n"},
        {VX_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."),
            "Object has been deinitialized and can no longer be used. Create a new object."},
        {VX_ERROR_TEXT("No such file/directory"), "No such file/directory"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.msg->length, strlen(c.text));
        // The stored length leaves out the terminator, while decompress_length includes it and so
        // gives the buffer size needed.
        EXPECT_EQ(decompress_length(c.msg), strlen(c.text) + 1);
        char buf[256];
        // The known filler byte shows whether decompress writes beyond the terminator.
        memset(buf, 0x55, sizeof(buf));
        EXPECT_STREQ(decompress(c.msg, buf), c.text);
        EXPECT_EQ(buf[strlen(c.text)], 0);
        EXPECT_EQ((unsigned char)buf[strlen(c.text) + 1], 0x55u); // nothing written past the terminator
    }
    // The message has 13 characters, so width 12 adds no padding, while precision 3 cuts it to
    // "nam".
    EXPECT_EQ(fmt("%.3S|%12S|", VX_ERROR_TEXT("name too long"), VX_ERROR_TEXT("name too long")), "nam|name too long|");
    out.clear();
    // Here the format itself is a stored message, and its conversions still take arguments as
    // usual.
    vx_cprintf(&cap, VX_ERROR_TEXT("%q must be >= %d"), (qstr)VX_QSTR_value, 3);
    EXPECT_EQ(out, "value must be >= 3");
}

TEST_F(Print, ExceptionsFormatTheirMessages) {
    vx_obj_t e = vx_obj_new_exception_msg_varg(&vx_type_ValueError, VX_ERROR_TEXT("%q must be %d-%d"),
        (qstr)VX_QSTR_value, 0, 255);
    EXPECT_EQ(exception_text(e), "ValueError: value must be 0-255");
    // Two arguments print as a tuple, unlike a single message, which prints bare.
    vx_obj_t args[2] = {VX_OBJ_NEW_QSTR(VX_QSTR_key), VX_OBJ_NEW_SMALL_INT(1)};
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_ValueError, 2, args)), "ValueError: ('key', 1)");
    EXPECT_EQ(exception_text(vx_obj_new_exception(&vx_type_ValueError)), "ValueError: ");
    vx_obj_t two = VX_OBJ_NEW_SMALL_INT(2);
    // For OSError a known number gets its text, or a symbolic name as with 11, and an unknown one
    // such as 99 prints bare. A second argument is appended after a colon. TimeoutError prints the
    // same 2 without any lookup.
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_OSError, 1, &two)),
        "OSError: [Errno 2] No such file/directory");
    vx_obj_t eleven = VX_OBJ_NEW_SMALL_INT(11);
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_OSError, 1, &eleven)), "OSError: [Errno 11] EAGAIN");
    vx_obj_t ninety_nine = VX_OBJ_NEW_SMALL_INT(99);
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_OSError, 1, &ninety_nine)), "OSError: 99");
    vx_obj_t two_x[2] = {VX_OBJ_NEW_SMALL_INT(2), VX_OBJ_NEW_QSTR(VX_QSTR_key)};
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_OSError, 2, two_x)),
        "OSError: [Errno 2] No such file/directory: key");
    EXPECT_EQ(exception_text(vx_obj_new_exception_args(&vx_type_TimeoutError, 1, &two)), "TimeoutError: 2");
}

TEST_F(Print, TracebackFormatWithLimits) {
    vx_obj_t e = vx_obj_new_exception(&vx_type_ValueError);
    // Raised in "inner", called from "middle", called from the module.
    vx_obj_exception_add_traceback(e, VX_QSTR_main, 30, VX_QSTR_index);
    vx_obj_exception_add_traceback(e, VX_QSTR_main, 20, VX_QSTR_insert);
    vx_obj_exception_add_traceback(e, VX_QSTR_main, 10, VX_QSTR__lt_module_gt_);
    auto text = [&](vx_int_t limit) {
        out.clear();
        vx_obj_print_exception_with_limit(&cap, e, limit);
        return out;
    };
    const std::string head = "Traceback (most recent call last):\r\n";
    const std::string l10 = "  File \"main\", line 10, in <module>\r\n";
    const std::string l20 = "  File \"main\", line 20, in insert\r\n";
    const std::string l30 = "  File \"main\", line 30, in index\r\n";
    EXPECT_EQ(text(0), head + l10 + l20 + l30 + "ValueError: \n");
    EXPECT_EQ(text(1), head + l10 + "ValueError: \n");
    EXPECT_EQ(text(-1), head + l30 + "ValueError: \n");
    EXPECT_EQ(text(5), text(0));
}

TEST_F(Print, ChainedExceptionsPrintTheirCauseFirstAndOnce) {
    vx_obj_t first = vx_obj_new_exception(&vx_type_KeyError);
    vx_obj_t second = vx_obj_new_exception(&vx_type_ValueError);
    vx_obj_exception_get_native(second)->context = first;
    out.clear();
    vx_obj_print_exception(&cap, second);
    EXPECT_EQ(out, "KeyError: \n\nDuring handling of the above exception, another exception occurred:\n\nValueError: \n");
    // A cause suppresses the context message.
    vx_obj_exception_get_native(second)->cause = first;
    // The context still points to first as well, so this also checks that first isn't printed a
    // second time through it.
    vx_obj_exception_get_native(second)->suppress_context = true;
    out.clear();
    vx_obj_print_exception(&cap, second);
    EXPECT_EQ(out, "KeyError: \n\nThe above exception was the direct cause of the following exception:\n\nValueError: \n");
    // A cycle of contexts prints each exception once.
    vx_obj_exception_get_native(second)->cause = VX_OBJ_NULL;
    vx_obj_exception_get_native(second)->suppress_context = false;
    // Now second leads to first and first back to second. Printing from second must stop on
    // meeting it again, leaving first on top and second below.
    vx_obj_exception_get_native(first)->context = second;
    out.clear();
    vx_obj_print_exception(&cap, second);
    EXPECT_EQ(out, "KeyError: \n\nDuring handling of the above exception, another exception occurred:\n\n"
                   "ValueError: \n");
    // The marks must be clear again once printing ends, even after a cycle.
    EXPECT_FALSE(vx_obj_exception_get_native(first)->marked);
    EXPECT_FALSE(vx_obj_exception_get_native(second)->marked);
}
