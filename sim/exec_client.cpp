// `velorin exec FILE`: runs a local file on a running board through its raw
// prompt, the way upload tools drive a real board over its serial port. The
// bench's control socket carries the console once the connection attaches.
//
// The exchange: interrupt whatever runs (Ctrl-C twice; at the wait after a
// program the first key only opens the prompt), enter the raw prompt
// (Ctrl-A), then offer raw paste (Ctrl-E 'A' Ctrl-A). A board that accepts
// gets the source under its flow-control window; one that declines gets the
// plain raw form (source, then Ctrl-D, answered by "OK"). Either way the board
// answers with the program's output, 0x04, the error text and 0x04. Ctrl-B
// leaves the board at its friendly prompt.
#include "sim/exec_client.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct link_t {
    int fd = -1;
    std::string in;  // bytes received and not yet consumed
    std::chrono::steady_clock::time_point deadline;
};

bool send_bytes(link_t &l, const void *data, size_t n) {
    const char *p = (const char *)data;
    while (n > 0) {
        ssize_t w = send(l.fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= (size_t)w;
    }
    return true;
}

bool send_str(link_t &l, const char *s) {
    return send_bytes(l, s, strlen(s));
}

// Waits for more bytes until the deadline; false on timeout or a closed link.
bool fill(link_t &l, int timeout_ms = -1) {
    int wait_ms = timeout_ms;
    if (wait_ms < 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(l.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        wait_ms = (int)left.count();
    }
    pollfd p = {l.fd, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r <= 0) {
        return false;
    }
    char buf[4096];
    ssize_t n = read(l.fd, buf, sizeof buf);
    if (n <= 0) {
        return false;
    }
    l.in.append(buf, (size_t)n);
    return true;
}

// Consumes input up to and including `marker`; false if it does not come.
bool expect(link_t &l, const std::string &marker) {
    for (;;) {
        size_t at = l.in.find(marker);
        if (at != std::string::npos) {
            l.in.erase(0, at + marker.size());
            return true;
        }
        if (!fill(l)) {
            return false;
        }
    }
}

// Reads exactly n bytes.
bool take(link_t &l, size_t n, std::string *out) {
    while (l.in.size() < n) {
        if (!fill(l)) {
            return false;
        }
    }
    *out = l.in.substr(0, n);
    l.in.erase(0, n);
    return true;
}

// Reads up to the next 0x04 and hands the text before it to `sink` as it
// arrives, so a long-running program's output shows while it runs.
bool stream_until_eot(link_t &l, FILE *sink, std::string *all) {
    bool cr = false;
    bool *pending_cr = &cr;
    for (;;) {
        size_t at = l.in.find('\x04');
        std::string part = l.in.substr(0, at == std::string::npos ? l.in.size() : at);
        if (!part.empty()) {
            // Shown with the host's line ends, as `velorin run` shows them.
            std::string shown;
            for (char c : part) {
                if (*pending_cr && c != '\n') {
                    shown.push_back('\r');
                }
                *pending_cr = c == '\r';
                if (c != '\r') {
                    shown.push_back(c);
                }
            }
            fwrite(shown.data(), 1, shown.size(), sink);
            fflush(sink);
            if (all != nullptr) {
                all->append(part);
            }
        }
        if (at != std::string::npos) {
            l.in.erase(0, at + 1);
            if (*pending_cr) {
                fputc('\r', sink);
                *pending_cr = false;
            }
            return true;
        }
        l.in.clear();
        // A program may run as long as it likes: no deadline while it does.
        l.deadline = std::chrono::steady_clock::time_point::max();
        if (!fill(l, 60 * 60 * 1000)) {
            return false;
        }
    }
}

void set_deadline(link_t &l, int seconds) {
    l.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

int fail(const char *what) {
    fprintf(stderr, "velorin exec: %s\n", what);
    return 2;
}

// Sends the source through raw paste: at most the window's worth of bytes
// before the board grants more with 0x01, then Ctrl-D.
bool paste_source(link_t &l, const std::string &src, unsigned window) {
    size_t sent = 0;
    unsigned remain = 0;
    while (sent < src.size()) {
        // Take any grants (or an early end, 0x04, if the board stopped reading).
        while (!l.in.empty()) {
            char c = l.in[0];
            l.in.erase(0, 1);
            if (c == '\x01') {
                remain += window;
            } else if (c == '\x04') {
                // The board stopped reading early (a syntax error comes
                // next); it discards input until our Ctrl-D.
                return send_str(l, "\x04");
            }
        }
        if (remain == 0) {
            if (!fill(l)) {
                return false;
            }
            continue;
        }
        size_t chunk = src.size() - sent < remain ? src.size() - sent : remain;
        if (!send_bytes(l, src.data() + sent, chunk)) {
            return false;
        }
        sent += chunk;
        remain -= (unsigned)chunk;
    }
    if (!send_str(l, "\x04")) {
        return false;
    }
    // The board confirms the end of the source with 0x04 (grants may come first).
    for (;;) {
        while (!l.in.empty()) {
            char c = l.in[0];
            l.in.erase(0, 1);
            if (c == '\x04') {
                return true;
            }
        }
        if (!fill(l)) {
            return false;
        }
    }
}

}  // namespace

int sim_exec_main(const std::string &control, const std::string &file) {
    FILE *f = fopen(file.c_str(), "rb");
    if (f == nullptr) {
        fprintf(stderr, "velorin exec: %s: %s\n", file.c_str(), strerror(errno));
        return 2;
    }
    std::string src;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        src.append(buf, n);
    }
    fclose(f);

    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (control.size() >= sizeof addr.sun_path) {
        return fail("control socket path too long");
    }
    strcpy(addr.sun_path, control.c_str());
    link_t l;
    l.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l.fd < 0 || connect(l.fd, (sockaddr *)&addr, sizeof addr) != 0) {
        fprintf(stderr, "velorin exec: no board at %s: %s\n", control.c_str(), strerror(errno));
        return 2;
    }
    set_deadline(l, 10);
    if (!send_str(l, "attach\n") || !expect(l, "\n\n")) {
        return fail("the bench did not attach the console");
    }

    // Reach the raw prompt: stop what runs, then Ctrl-A until the greeting
    // shows (a board still starting up may miss the first keys).
    bool raw = false;
    for (int attempt = 0; attempt < 5 && !raw; attempt++) {
        l.in.clear();
        if (!send_str(l, "\r\x03\x03")) {
            return fail("the console connection closed");
        }
        // Let the keys take effect, and drop what the board printed meanwhile.
        while (fill(l, 150)) {
        }
        l.in.clear();
        if (!send_str(l, "\x01")) {
            return fail("the console connection closed");
        }
        set_deadline(l, 2);
        raw = expect(l, "raw REPL; CTRL-B to exit\r\n>");
    }
    if (!raw) {
        return fail("the board did not open its raw prompt");
    }

    set_deadline(l, 10);
    if (!send_str(l, "\x05" "A" "\x01")) {
        return fail("the console connection closed");
    }
    std::string answer;
    if (!take(l, 2, &answer) || answer[0] != 'R') {
        return fail("the board answered the raw paste offer oddly");
    }
    if (answer[1] == '\x01') {
        std::string w;
        if (!take(l, 3, &w)) {
            return fail("no flow-control window from the board");
        }
        unsigned window = (unsigned char)w[0] | (unsigned)(unsigned char)w[1] << 8;
        if (window == 0) {
            return fail("the board offered an empty window");
        }
        // The third byte is the first grant: one window may be sent at once.
        l.in.insert(0, w.substr(2));
        if (!paste_source(l, src, window)) {
            return fail("the board stopped taking the source");
        }
    } else {
        // Plain raw mode: the source, then Ctrl-D.
        if (!expect(l, ">")) {
            return fail("the board did not return to its raw prompt");
        }
        for (size_t at = 0; at < src.size(); at += 256) {
            if (!send_bytes(l, src.data() + at, src.size() - at < 256 ? src.size() - at : 256)) {
                return fail("the console connection closed");
            }
            usleep(2000);
        }
        if (!send_str(l, "\x04") || !take(l, 2, &answer) || answer != "OK") {
            return fail("the board did not accept the source");
        }
    }

    std::string error;
    if (!stream_until_eot(l, stdout, nullptr) || !stream_until_eot(l, stderr, &error)) {
        return fail("the board went away while the program ran");
    }
    set_deadline(l, 10);
    expect(l, ">");
    send_str(l, "\x02");
    // Give the bench the Ctrl-B before the connection closes.
    fill(l, 100);
    close(l.fd);
    return error.empty() ? 0 : 1;
}
