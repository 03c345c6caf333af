// The settings file's scanner and value conversions, over texts in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "py/misc.h"
#include "supervisor/shared/settings.h"

namespace {

// Feeds tables of short texts to settings_scan_text, settings_parse_int64 and
// settings_parse_float, and compares the outcome and the value with what each row expects. Lookups
// by key go through the scan helper, which builds a buffer of the requested size for one call and
// copies the stored bytes out before that buffer goes away. The number tests call the parsers
// directly with a pointer and a length. Rows share no state, so a case can be added or moved
// freely, provided its label or text still identifies it in a failure message.
struct scan_case_t {
    const char *what;
    std::string text;
    const char *key;
    settings_err_t err;
    std::string value;  // when OK
    bool quoted;
};

// Scans into a fixed buffer of size bytes (as the typed getters do);
// returns the error and, through out, the value (its stored part).
settings_err_t scan(const std::string &text, const char *key, size_t size, std::string *out, bool *quoted,
                    size_t *len = nullptr) {
    // Backs v's storage, so it has to outlive every use of v; the result is copied out before
    // return.
    std::string buf(size, '\0');
    vstr_t v;
    vstr_init_fixed_buf(&v, size, buf.data());
    settings_err_t err = settings_scan_text(text.data(), text.size(), key, &v, quoted);
    if (len != nullptr) {
        *len = v.len;
    }
    // v.len counts the whole value even when it did not fit, so the copy is capped at size: 17
    // characters scanned into 16 bytes give 16 here, where using v.len would read past buf. The
    // explicit length also means no terminator is needed.
    out->assign(buf.data(), v.len < size ? v.len : size);
    return err;
}

TEST(Settings, ScanTable) {
    const std::string K = "KEY";
    // Backslashes are doubled in the text column: "\\t" puts a backslash and a t in the settings
    // text, while "\t" in the value column is a real tab. An unknown escape such as \q keeps its
    // backslash. Having only a comment after = is OK with an empty value, but having nothing there
    // is SETTINGS_ERR_BAD_VALUE.
    const scan_case_t cases[] = {
        {"comment, empty line, bare hex value", "# a comment\n\nKEY = 0x10000\n", "KEY", SETTINGS_OK, "0x10000",
         false},
        {"quoted with an escape, spaces and a comment", "KEY = \"a\\tb\"   # note\n", "KEY", SETTINGS_OK, "a\tb",
         true},
        {"a word after the quoted value", "KEY = \"a\" b\n", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"bare value with a comment", "KEY = 12 # twelve\n", "KEY", SETTINGS_OK, "12", false},
        {"below a table header", "[table]\nKEY = 1\n", "KEY", SETTINGS_ERR_NOT_FOUND, "", false},
        {"after a table header only the earlier key counts", "KEY = 1\n[t]\nKEY = 2\n", "KEY", SETTINGS_OK, "1",
         false},
        {"eight-digit escape", "KEY = \"\\U0001F40D\"\n", "KEY", SETTINGS_OK, "\xF0\x9F\x90\x8D", true},
        {"four-digit escape", "KEY = \"\\u00e9\"\n", "KEY", SETTINGS_OK, "\xC3\xA9", true},
        {"code point beyond Unicode", "KEY = \"\\U00110000\"\n", "KEY", SETTINGS_ERR_UNICODE, "", true},
        {"surrogate half", "KEY = \"\\uD800\"\n", "KEY", SETTINGS_ERR_UNICODE, "", true},
        {"surrogate half, eight digits", "KEY = \"\\U0000DFFF\"\n", "KEY", SETTINGS_ERR_UNICODE, "", true},
        {"too few escape digits", "KEY = \"\\u12\"\n", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"other escapes", "KEY = \"\\b\\f\\n\\r\\t\\v\\\"\\\\\\q\"\n", "KEY", SETTINGS_OK, "\b\f\n\r\t\v\"\\q", true},
        {"CR LF line ends, quoted", "A = 1\r\nKEY = \"x\"\r\nB = 2\r\n", "KEY", SETTINGS_OK, "x", true},
        {"CR LF line ends, bare", "A = 1\r\nKEY = 5\r\n", "KEY", SETTINGS_OK, "5", false},
        {"CR LF after a comment", "KEY = \"x\" # c\r\n", "KEY", SETTINGS_OK, "x", true},
        {"a longer key does not match", "KEY2 = 1\nKEY = 2\n", "KEY", SETTINGS_OK, "2", false},
        {"a key inside another does not match", "MYKEY = 1\n", "KEY", SETTINGS_ERR_NOT_FOUND, "", false},
        {"first of two", "KEY = 1\nKEY = 2\n", "KEY", SETTINGS_OK, "1", false},
        {"blanks around everything", "  KEY  =\t v w \t\n", "KEY", SETTINGS_OK, "v w", false},
        {"no space around =", "KEY=abc", "KEY", SETTINGS_OK, "abc", false},
        {"nothing after =", "KEY =\nX = 1\n", "KEY", SETTINGS_ERR_BAD_VALUE, "", false},
        {"nothing after = at the end", "KEY = ", "KEY", SETTINGS_ERR_BAD_VALUE, "", false},
        {"a comment right after =", "KEY = # c\n", "KEY", SETTINGS_OK, "", false},
        {"unterminated at the end", "KEY = \"abc", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"unterminated at the line end", "KEY = \"ab\ncd\"\n", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"backslash at the line end", "KEY = \"a\\\nb\"\n", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"backslash at the end", "KEY = \"a\\", "KEY", SETTINGS_ERR_BAD_VALUE, "", true},
        {"a line with the key and no =", "KEY\nKEY = 3\n", "KEY", SETTINGS_OK, "3", false},
        {"empty file", "", "KEY", SETTINGS_ERR_NOT_FOUND, "", false},
        {"empty key", "= 1\n", "", SETTINGS_ERR_NOT_FOUND, "", false},
        {"no line end at the end", "KEY = last", "KEY", SETTINGS_OK, "last", false},
        {"empty quoted", "KEY = \"\"\n", "KEY", SETTINGS_OK, "", true},
    };
    for (const scan_case_t &c : cases) {
        std::string value;
        bool quoted = false;
        // 64 bytes hold every value in the table, so truncation plays no part here.
        settings_err_t err = scan(c.text, c.key, 64, &value, &quoted);
        EXPECT_EQ(err, c.err) << c.what;
        // Value and quoted count only when success was both expected and returned; in error rows
        // those two columns are not compared.
        if (err == SETTINGS_OK && c.err == SETTINGS_OK) {
            EXPECT_EQ(value, c.value) << c.what;
            EXPECT_EQ(quoted, c.quoted) << c.what;
        }
    }
}

// A value longer than the buffer is counted whole, so callers see that it
// did not fit; values far past the scanner's read buffer come through.
TEST(Settings, LengthsBeyondTheBuffers) {
    std::string value;
    bool quoted;
    size_t len = 0;
    // Overflow is still SETTINGS_OK, so only a length greater than the buffer size tells a caller
    // that the value was cut.
    ASSERT_EQ(scan("KEY = 12345678901234567\n", "KEY", 16, &value, &quoted, &len), SETTINGS_OK);
    EXPECT_EQ(len, 17u);
    EXPECT_EQ(value, "1234567890123456");

    std::string big(300, 'x');
    // The long comment and OTHER's 300-character value must be skipped in full before KEY is
    // reached, so this covers passing over long text as well as returning it.
    std::string text = "# " + std::string(200, '-') + "\nOTHER = \"" + big + "\"\nKEY = \"" + big + "\"\n";
    ASSERT_EQ(scan(text, "KEY", 512, &value, &quoted), SETTINGS_OK);
    EXPECT_EQ(value, big);
}

TEST(Settings, Integers) {
    // The prefix picks the base after an optional sign: -0x10 is -16, 010 is octal 8, and 08 fails
    // because 8 is no octal digit. Trailing blanks are accepted. Out-of-range numbers are refused,
    // not wrapped: 9223372036854775808 fails, though its negative is exactly INT64_MIN.
    struct {
        const char *text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0x10000", true, 65536},
        {"0XfF", true, 255},
        {"12", true, 12},
        {"+7", true, 7},
        {"-5", true, -5},
        {"-0x10", true, -16},
        {"010", true, 8},
        {"0", true, 0},
        {"12 \t", true, 12},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"0x8000000000000000", false, 0},
        {"08", false, 0},
        {"0x", false, 0},
        {"0xg", false, 0},
        {"1_000", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"true", false, 0},
    };
    for (const auto &c : cases) {
        int64_t v = 0;
        bool ok = settings_parse_int64(c.text, strlen(c.text), &v);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Settings, Floats) {
    // Stricter than the integers about the end of the text: "1.5 " is refused. Infinity is
    // accepted only as lower-case inf, with an optional minus shown here.
    struct {
        const char *text;
        bool ok;
        float value;
    } cases[] = {
        {"1.5e3", true, 1500.0f}, {"2.5", true, 2.5f},  {"-1", true, -1.0f}, {"+0.25", true, 0.25f},
        {".5", true, 0.5f},       {"0", true, 0.0f},    {"inf", true, INFINITY}, {"-inf", true, -INFINITY},
        {"1e", false, 0},         {"", false, 0},       {"1.5x", false, 0},  {"infinity", false, 0},
        {"Inf", false, 0},        {"1.5 ", false, 0},   {"-", false, 0},
    };
    for (const auto &c : cases) {
        float v = 0;
        bool ok = settings_parse_float(c.text, strlen(c.text), &v);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            // Exact comparison works because the finite values, such as 0.25 and 1500, have exact
            // binary forms.
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // NaN never equals itself, so it can't be a table row; isnan and signbit check it instead.
    float v = 0;
    ASSERT_TRUE(settings_parse_float("nan", 3, &v));
    EXPECT_TRUE(std::isnan(v) && !std::signbit(v));
    // v still holds the positive NaN, so the set sign bit must come from this call.
    ASSERT_TRUE(settings_parse_float("-nan", 4, &v));
    EXPECT_TRUE(std::isnan(v) && std::signbit(v));
}

}  // namespace
