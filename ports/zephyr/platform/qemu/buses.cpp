// The board's LPI2C5 and LPSPI1 controllers on the emulated machine, which
// has neither: the I2C bus is there with nothing on it, so no target ever
// acknowledges its address; the SPI controller, like on the evaluation board
// as sold (it is the bench's test variant that has it), is not ready.
#include <zephyr/devicetree.h>
#include <zephyr/drivers/i2c.h>
#include <zephyr/drivers/spi.h>

#include <cerrno>

namespace {

struct i2c_data {
    uint32_t config;
};

i2c_data g_lpi2c5 = {I2C_MODE_CONTROLLER | I2C_SPEED_SET(I2C_SPEED_STANDARD)};

bool not_ready(const device *) {
    return false;
}

}  // namespace

const device z_device_dt_label_lpi2c5 = {"lpi2c5", nullptr, nullptr, &g_lpi2c5, nullptr};
extern const device z_device_dt_label_lpspi1;
const device z_device_dt_label_lpspi1 = {"lpspi1", nullptr, nullptr, nullptr, not_ready};

int i2c_configure(const device *dev, uint32_t dev_config) {
    if (dev == nullptr || I2C_SPEED_GET(dev_config) < I2C_SPEED_STANDARD ||
        I2C_SPEED_GET(dev_config) > I2C_SPEED_FAST_PLUS) {
        return -EINVAL;
    }
    ((i2c_data *)dev->data)->config = dev_config;
    return 0;
}

int i2c_get_config(const device *dev, uint32_t *dev_config) {
    *dev_config = ((i2c_data *)dev->data)->config;
    return 0;
}

int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (dev == nullptr || msgs == nullptr || num_msgs == 0 || num_msgs > 8 || addr > 0x7f) {
        return -EINVAL;
    }
    return -EIO;
}

int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig) {
    return -EINVAL;
}

int spi_transceive(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                   const spi_buf_set *rx_bufs) {
    return -EINVAL;
}

int spi_release(const device *dev, const spi_config *config) {
    return 0;
}
