// The console's output path: the count a write reports, the cooked line
// ends, and the boot-output capture with its cap.
#include <gtest/gtest.h>

#include <string>

#include "py/misc.h"
#include "py/vxhal.h"
#include "supervisor/shared/serial.h"

namespace {

struct capture_t {
    char buf[512];
    vstr_t v;
    capture_t() {
        vstr_init_fixed_buf(&v, sizeof buf, buf);
        boot_output = &v;
    }
    ~capture_t() {
        boot_output = nullptr;
    }
    std::string text() const {
        return std::string(v.buf, v.len);
    }
};

// Without a display terminal every byte counts as written, whichever sinks
// are switched off.
TEST(Console, WritesReportTheWholeLength) {
    EXPECT_EQ(serial_write_substring("abc", 3), 3u);
    EXPECT_EQ(serial_write_substring("", 0), 0u);
    bool console_was = serial_console_write_disable(true);
    EXPECT_EQ(serial_write_substring("abc", 3), 3u);
    bool display_was = serial_display_write_disable(true);
    EXPECT_EQ(serial_write_substring("abc", 3), 3u);
    EXPECT_TRUE(serial_console_write_disable(console_was));
    EXPECT_TRUE(serial_display_write_disable(display_was));
}

TEST(Console, CookedLineEnds) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"x\r", "x\r"}, {"", ""}, {"\r\n\n", "\r\n\r\n"},
    };
    for (const auto &c : cases) {
        capture_t cap;
        vx_hal_stdout_tx_strn_cooked(c.in.data(), c.in.size());
        EXPECT_EQ(cap.text(), c.out) << c.in;
    }
}

// 512 bytes at most: what fits below the notice, the notice, a line feed;
// nothing after.
TEST(Console, BootOutputCap) {
    capture_t cap;
    std::string big(1000, 'x');
    vx_hal_stdout_tx_strn("head ", 5);
    vx_hal_stdout_tx_strn(big.data(), big.size());
    EXPECT_EQ(boot_output, nullptr);
    std::string text = cap.text();
    const std::string notice = "[truncated due to length]\n";
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 5), "head ");
    EXPECT_EQ(text.substr(512 - notice.size()), notice);
    EXPECT_EQ(text.substr(5, 512 - notice.size() - 5), std::string(512 - notice.size() - 5, 'x'));
}

}  // namespace
