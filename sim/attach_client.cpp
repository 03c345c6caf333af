// `velorin ctl attach`: this terminal becomes a running board's console
// through the bench's control socket, both ways, until Ctrl-] q detaches it.
// The terminal is in raw mode meanwhile, as the booting command's terminal
// is, so every other key reaches the board as typed.
//
// Standard input that is no terminal is sent as it comes; when it ends the
// bench closes the connection once the board has read it all and waits for
// more input, so a piped attach shows the answers to what it sent.
#include "sim/attach_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char ESCAPE_KEY = 0x1d;  // Ctrl-]

bool g_raw;
termios g_saved;

void note(const char *text) {
    fprintf(stderr, "velorin ctl: %s%s", text, g_raw ? "\r\n" : "\n");
}

bool write_all(int fd, const void *data, size_t n, bool sock) {
    const char *p = (const char *)data;
    while (n > 0) {
        ssize_t w = sock ? send(fd, p, n, MSG_NOSIGNAL) : write(fd, p, n);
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

void terminal_raw(bool on) {
    if (on && isatty(0) && tcgetattr(0, &g_saved) == 0) {
        termios t = g_saved;
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
        g_raw = true;
    } else if (!on && g_raw) {
        tcsetattr(0, TCSANOW, &g_saved);
        g_raw = false;
    }
}

}  // namespace

int sim_attach_main(const std::string &control) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (control.size() >= sizeof addr.sun_path) {
        fprintf(stderr, "velorin ctl: control socket path too long\n");
        return 2;
    }
    strcpy(addr.sun_path, control.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (sockaddr *)&addr, sizeof addr) != 0) {
        fprintf(stderr, "velorin ctl: no bench at %s: %s\n", control.c_str(), strerror(errno));
        return 2;
    }
    if (!write_all(fd, "attach\n", 7, true)) {
        fprintf(stderr, "velorin ctl: the bench closed the connection\n");
        return 2;
    }
    // The bench's answer, then console bytes.
    std::string reply;
    char buf[4096];
    size_t end;
    while ((end = reply.find("\n\n")) == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            fprintf(stderr, "velorin ctl: the bench closed the connection\n");
            return 2;
        }
        reply.append(buf, (size_t)n);
    }
    if (reply.compare(0, 3, "ok\n") != 0) {
        fprintf(stderr, "velorin ctl: %s\n", reply.substr(0, end).c_str());
        return 1;
    }
    bool tty = isatty(0);
    terminal_raw(true);
    if (tty) {
        note("attached to the board's console; Ctrl-] q detaches, Ctrl-] ? lists the keys");
    }
    write_all(1, reply.data() + end + 2, reply.size() - end - 2, false);

    bool stdin_open = true;
    bool escape = false;
    int status = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {0, (short)(stdin_open ? POLLIN : 0), 0}};
        if (poll(fds, stdin_open ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = 1;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (stdin_open) {
                    note("the bench closed the console (the board was powered off)");
                }
                break;
            }
            write_all(1, buf, (size_t)n, false);
        }
        if (stdin_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                // Input ended: the bench closes the connection once the board
                // has taken it all.
                stdin_open = false;
                shutdown(fd, SHUT_WR);
                continue;
            }
            std::string out;
            bool detach = false;
            for (ssize_t i = 0; i < n && !detach; i++) {
                unsigned char c = (unsigned char)buf[i];
                if (tty && escape) {
                    escape = false;
                    if (c == 'q' || c == 'Q') {
                        detach = true;
                    } else if (c == ESCAPE_KEY) {
                        out.push_back((char)c);
                    } else {
                        note("keys: Ctrl-] then q: detach; Ctrl-]: send Ctrl-]; ?: this help");
                    }
                } else if (tty && c == ESCAPE_KEY) {
                    escape = true;
                } else {
                    out.push_back((char)c);
                }
            }
            if (!out.empty() && !write_all(fd, out.data(), out.size(), true)) {
                note("the bench closed the console");
                break;
            }
            if (detach) {
                note("detached; the board runs on");
                break;
            }
        }
    }
    close(fd);
    terminal_raw(false);
    return status;
}
