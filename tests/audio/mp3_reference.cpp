// Decodes an MP3 file the way the mpg123 command-line decoder does with
// --no-gapless (libmpg123's own file reader, whole frames, signed 16-bit at
// the stream's rate and channels), but built for the same 32-bit processor
// as the firmware, so that its floating-point rounding is the firmware's.
// Writes the raw samples to standard output.
//
//   vx_mp3_reference FILE.mp3 > FILE.raw
#include <cstdio>
#include <mpg123.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vx_mp3_reference FILE.mp3\n");
        return 2;
    }
    mpg123_init();
    int err;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    const long *rates;
    size_t n_rates;
    mpg123_rates(&rates, &n_rates);
    for (size_t i = 0; i < n_rates; i++) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(mh, argv[1]) != MPG123_OK) {
        fprintf(stderr, "vx_mp3_reference: %s\n", mpg123_strerror(mh));
        return 1;
    }
    unsigned char buf[16384];
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buf, sizeof buf, &done);
        fwrite(buf, 1, done, stdout);
        if (r == MPG123_DONE) {
            break;
        }
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            fprintf(stderr, "vx_mp3_reference: %s\n", mpg123_plain_strerror(r));
            return 1;
        }
    }
    mpg123_delete(mh);
    return 0;
}
