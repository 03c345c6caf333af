// The big-number library on its own: signs of floor division, two's-complement
// bit operations, text, bytes, floats, operands that are also the destination,
// and the background work run during long products. The randomised tables of
// tests/numbers cover the arithmetic in bulk.
#include <cmath>
#include <string>

#include "tests/unit/test_support.h"
#include "py/mpz.h"

// Counts the runs of the background work; the core's default does nothing.
static int background_runs = 0;
// The library calls this function by name, so name and signature must stay as they are. The
// counter is shared by the whole program and has to be zeroed before a measurement.
void background_callback_run_all() {
    background_runs++;
}

class Mpz : public VmTest {};

// Builds a number from decimal text. The sign is stripped and passed separately because the parser
// takes it as a flag. Parsing stops at the first character that is not part of the number, so the
// text should hold nothing else.
static mpz_t z_of(const char *text) {
    mpz_t z;
    mpz_init_zero(&z);
    bool neg = *text == '-';
    if (neg) {
        text++;
    }
    mpz_set_from_str(&z, text, strlen(text), neg, 10);
    return z;
}

static std::string str_of(const mpz_t &z, unsigned base = 10, const char *prefix = nullptr, char sep = 0) {
    // Base 2 is the longest form and needs 16 characters for a 16-bit digit. The extra 32 leave
    // room for the sign and prefix, and for zero, whose digit count may be 0.
    std::string buf(z.len * 16 + 32, '\0');
    // The 'a' is the character for the value ten, which selects lower-case hexadecimal. The
    // returned length trims the unused end of the buffer.
    size_t n = mpz_as_str_inpl(&z, base, prefix, 'a', sep, buf.data());
    buf.resize(n);
    return buf;
}

// The quotient rounds down and the remainder takes the divisor's sign, so that a = q * b + r
// holds: -7 by 2 gives -4 and 1, since -8 + 1 = -7, while 7 by -2 gives -4 and -1, since 8 - 1 =
// 7.
TEST_F(Mpz, FloorDivisionSigns) {
    struct {
        const char *a, *b, *q, *r;
    } cases[] = {
        {"-7", "2", "-4", "1"},
        {"7", "-2", "-4", "-1"},
        {"-6", "3", "-2", "0"},
        {"-7", "-2", "3", "-1"},
        {"5", "7", "0", "5"},
        {"-5", "7", "-1", "2"},
        {"7", "7", "1", "0"},
        {"-7", "7", "-1", "0"},
        // Multi-digit divisors take the long division.
        {"-1099511627776", "3", "-366503875926", "2"},
        {"123456789012345678901234567890", "-98765432109876543210", "-1249999989", "-38580246902623456800"},
        {"340282366920938463463374607431768211455", "18446744073709551616", "18446744073709551615",
            "18446744073709551615"},
    };
    for (auto &c : cases) {
        mpz_t a = z_of(c.a), b = z_of(c.b), q, r;
        mpz_init_zero(&q);
        mpz_init_zero(&r);
        // The two results go to separate numbers here; overwriting the operands is tested further
        // down.
        mpz_divmod_inpl(&q, &r, &a, &b);
        EXPECT_EQ(str_of(q), c.q) << c.a << " // " << c.b;
        EXPECT_EQ(str_of(r), c.r) << c.a << " % " << c.b;
    }
}

TEST_F(Mpz, TextWithPrefixesAndSeparators) {
    mpz_t z = z_of("1099511627776");
    EXPECT_EQ(str_of(z, 10, nullptr, ','), "1,099,511,627,776");
    // Groups have four digits in base 16, against three in base 10.
    EXPECT_EQ(str_of(z, 16, nullptr, '_'), "100_0000_0000");
    EXPECT_EQ(str_of(z, 2), "1" + std::string(40, '0'));
    EXPECT_EQ(str_of(z, 8, "0o"), "0o20000000000000");
    mpz_t n = z_of("-255");
    EXPECT_EQ(str_of(n, 16, "0x"), "-0xff");
    // Bases other than powers of two work as well: 255 is 243 + 9 + 3, which is 100110 in base 3.
    EXPECT_EQ(str_of(n, 3), "-100110");
    mpz_t zero;
    mpz_init_zero(&zero);
    // Zero still prints one digit after the prefix.
    EXPECT_EQ(str_of(zero, 16, "0x"), "0x0");
    // A group never starts the text.
    EXPECT_EQ(str_of(z_of("100000"), 10, nullptr, ','), "100,000");
    EXPECT_EQ(str_of(z_of("-12345678"), 16, nullptr, '_'), "-bc_614e");
}

TEST_F(Mpz, ParseStopsAtTheFirstOtherCharacter) {
    mpz_t z;
    mpz_init_zero(&z);
    const char *text = "1_0000_0000_0000_0000_0000x9";
    // The result is the number of characters consumed. Underscores are skipped over and counted,
    // and the x ends the number, leaving two characters unread.
    EXPECT_EQ(mpz_set_from_str(&z, text, strlen(text), true, 16), strlen(text) - 2);
    EXPECT_EQ(str_of(z, 16), "-100000000000000000000");
}

TEST_F(Mpz, BitOperationsOnNegativeNumbers) {
    mpz_t a = z_of("-1099511627776"), ff = z_of("255"), one = z_of("1"), r;
    mpz_init_zero(&r);
    // Negative operands act as endless two's complement. -2^40 has its low 40 bits clear, so
    // masking with 255 gives 0, and setting bit 0 below moves it up by one.
    mpz_and_inpl(&r, &a, &ff);
    EXPECT_EQ(str_of(r), "0");
    mpz_or_inpl(&r, &a, &one);
    EXPECT_EQ(str_of(r), "-1099511627775");
    mpz_t b = z_of("1099511627776");
    mpz_not_inpl(&r, &b);
    EXPECT_EQ(str_of(r), "-1099511627777");
    // Inverting twice restores the number, here with source and destination the same.
    mpz_not_inpl(&r, &r);
    EXPECT_EQ(str_of(r), "1099511627776");
    // A negative result that needs the extra digit: -65536 & -65536.
    mpz_t c = z_of("-65536");
    mpz_and_inpl(&r, &c, &c);
    EXPECT_EQ(str_of(r), "-65536");
    // Bit 0 of -65536 is clear, so the exclusive or sets it and adds 1.
    mpz_xor_inpl(&r, &c, &one);
    EXPECT_EQ(str_of(r), "-65535");
}

TEST_F(Mpz, ShiftsRoundTowardNegativeInfinity) {
    mpz_t m1 = z_of("-1"), r;
    mpz_init_zero(&r);
    // However far -1 is shifted it stays -1 and never reaches 0.
    mpz_shr_inpl(&r, &m1, 100);
    EXPECT_EQ(str_of(r), "-1");
    mpz_t a = z_of("-1099511627777");
    // The magnitude is 2^40 + 1, so a set bit is shifted out and the result rounds down from -1 to
    // -2. The next value, exactly -2^40, loses nothing and gives -1.
    mpz_shr_inpl(&r, &a, 40);
    EXPECT_EQ(str_of(r), "-2");
    mpz_t b = z_of("-1099511627776");
    mpz_shr_inpl(&r, &b, 40);
    EXPECT_EQ(str_of(r), "-1");
    mpz_shl_inpl(&r, &b, 17);
    EXPECT_EQ(str_of(r), "-144115188075855872");
}

TEST_F(Mpz, Bytes) {
    byte buf[8];
    mpz_t m1 = z_of("-1");
    // The flags after the number choose big-endian order and signed range; the size and the buffer
    // follow.
    EXPECT_TRUE(mpz_as_bytes(&m1, true, true, 4, buf));
    EXPECT_EQ(std::string((char *)buf, 4), "\xff\xff\xff\xff");
    mpz_t big = z_of("4294967296");
    // 2^32 needs 33 bits, so four bytes are refused by returning false. The buffer is not examined
    // after a refusal.
    EXPECT_FALSE(mpz_as_bytes(&big, true, false, 4, buf));
    EXPECT_TRUE(mpz_as_bytes(&big, false, false, 5, buf));
    // The length is given explicitly because the expected text contains zero bytes.
    EXPECT_EQ(std::string((char *)buf, 5), std::string("\0\0\0\0\x01", 5));
    // 128 needs a second byte when signed; -128 doesn't.
    mpz_t p = z_of("128"), n = z_of("-128");
    EXPECT_FALSE(mpz_as_bytes(&p, true, true, 1, buf));
    EXPECT_TRUE(mpz_as_bytes(&n, true, true, 1, buf));
    EXPECT_EQ(buf[0], 0x80);
    mpz_t z;
    mpz_init_zero(&z);
    const byte be[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A 1 followed by five zero bytes is 2^40 when read with the highest byte first.
    mpz_set_from_bytes(&z, true, sizeof(be), be);
    EXPECT_EQ(str_of(z), "1099511627776");
}

TEST_F(Mpz, MachineWordsAndHash) {
    vx_int_t v;
    // These are the two ends of the 32-bit signed range and the values just outside them. The
    // negative end reaches one further, so a magnitude of 2^31 fits only with a minus sign.
    mpz_t a = z_of("2147483647"), b = z_of("2147483648"), c = z_of("-2147483648"), d = z_of("-2147483649");
    EXPECT_TRUE(mpz_as_int_checked(&a, &v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_FALSE(mpz_as_int_checked(&b, &v));
    EXPECT_TRUE(mpz_as_int_checked(&c, &v));
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_FALSE(mpz_as_int_checked(&d, &v));
    // The low 32 bits of the magnitude, negated for a negative number.
    mpz_t h = z_of("-1099511627781");
    // The magnitude is 2^40 + 5, whose low 32 bits are 5.
    EXPECT_EQ(mpz_hash(&h), -5);
    mpz_t h2 = z_of("18446744069414584320"); // 0xffffffff00000000
    EXPECT_EQ(mpz_hash(&h2), 0);
}

TEST_F(Mpz, Floats) {
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_float(&z, 1e20f);
    // These are the exact digits of the float nearest to 1e20; the conversion must not round them
    // again.
    EXPECT_EQ(str_of(z), "100000002004087734272");
    mpz_set_from_float(&z, -1.99f);
    // Conversion drops the fraction toward zero, unlike the shifts and division above, which would
    // give -2.
    EXPECT_EQ(str_of(z), "-1");
    mpz_set_from_float(&z, 0x1p100f);
    // 2^100 is 16^25, hence 25 zeros.
    EXPECT_EQ(str_of(z, 16), "1" + std::string(25, '0'));
    mpz_set_from_float(&z, 1e-30f);
    EXPECT_EQ(str_of(z), "0");
    EXPECT_EQ(mpz_as_float(&z), 0.0f);
    mpz_t big = z_of("-1267650600228229401496703205376"); // -2^100
    EXPECT_EQ(mpz_as_float(&big), -0x1p100f);
    mpz_t huge;
    mpz_init_zero(&huge);
    mpz_t one = z_of("1");
    mpz_shl_inpl(&huge, &one, 200);
    // A float ends just below 2^128, so 2^200 becomes infinity rather than an error.
    EXPECT_TRUE(std::isinf(mpz_as_float(&huge)));
}

// Every operation accepts its destination as an operand.
TEST_F(Mpz, DestinationMayBeAnOperand) {
    const char *x_text = "-987654321987654321987654321";
    const char *y_text = "123456789123456789";
    using op_t = void (*)(mpz_t *, const mpz_t *, const mpz_t *);
    const op_t ops[] = {mpz_add_inpl, mpz_sub_inpl, mpz_mul_inpl, mpz_and_inpl, mpz_or_inpl, mpz_xor_inpl};
    // Each operation first runs with a separate destination to get the reference result, then with
    // the destination as left operand, as right operand, and as both. Numbers are parsed anew for
    // each run because the call overwrites them. The operands differ in sign and length, so the
    // bit operations also go through two's complement.
    for (op_t op : ops) {
        mpz_t x = z_of(x_text), y = z_of(y_text), want;
        mpz_init_zero(&want);
        op(&want, &x, &y);
        mpz_t d1 = z_of(x_text);
        op(&d1, &d1, &y);
        EXPECT_EQ(str_of(d1), str_of(want));
        mpz_t d2 = z_of(y_text);
        op(&d2, &x, &d2);
        EXPECT_EQ(str_of(d2), str_of(want));
        mpz_t sq_want;
        mpz_init_zero(&sq_want);
        op(&sq_want, &x, &x);
        mpz_t d3 = z_of(x_text);
        op(&d3, &d3, &d3);
        EXPECT_EQ(str_of(d3), str_of(sq_want));
    }
    mpz_t a = z_of(x_text), b = z_of(y_text);
    // Both operands are overwritten: a receives the quotient and b the remainder, so neither may
    // be written before the inputs have been used up.
    mpz_divmod_inpl(&a, &b, &a, &b);
    EXPECT_EQ(str_of(a), "-8000000073");
    EXPECT_EQ(str_of(b), "12345596024691276");
    mpz_t e = z_of("3");
    // Base, exponent and destination are one number, so the exponent must survive while the result
    // is built up.
    mpz_pow_inpl(&e, &e, &e);
    EXPECT_EQ(str_of(e), "27");
}

TEST_F(Mpz, LongProductRunsBackgroundWorkEveryRow) {
    // Two 1000-digit numbers: 208 digits of 16 bits each.
    std::string nines(1000, '9');
    mpz_t a = z_of(nines.c_str()), b = z_of(nines.c_str()), r;
    mpz_init_zero(&r);
    // 1000 decimal digits need about 3322 bits, which is 208 digits of 16 bits. The count expected
    // below depends on this length.
    ASSERT_EQ(b.len, 208u);
    background_runs = 0;
    mpz_mul_inpl(&r, &a, &b);
    // One run for each of the 208 digits of an operand, so background work is not held up for the
    // whole product.
    EXPECT_EQ(background_runs, 208);
    // (10^1000 - 1)^2 = 99..9800..01
    EXPECT_EQ(str_of(r), std::string(999, '9') + "8" + std::string(999, '0') + "1");
}

TEST_F(Mpz, ModularPower) {
    mpz_t b = z_of("-7"), e = z_of("1000001"), m = z_of("1000000007"), r;
    mpz_init_zero(&r);
    // The base is negative, yet the result lies between 0 and the modulus because the modulus is
    // positive.
    mpz_pow3_inpl(&r, &b, &e, &m);
    EXPECT_EQ(str_of(r), "839944833"); // pow(-7, 1000001, 1000000007)
    mpz_t nm = z_of("-13"), zero = z_of("0"), one = z_of("1");
    // Powers of 7 modulo 13 repeat after 12 steps and 1000001 leaves 5, so the power is -11 modulo
    // 13; with a negative modulus the result lies between -12 and 0.
    mpz_pow3_inpl(&r, &b, &e, &nm);
    EXPECT_EQ(str_of(r), "-11"); // the sign of the modulus
    // An exponent of 0 gives 1, but that must still be reduced, and 1 modulo 1 is 0.
    mpz_pow3_inpl(&r, &b, &zero, &one);
    EXPECT_EQ(str_of(r), "0");
}
