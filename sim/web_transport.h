// The web server's transport: HTTP for the page's files and one WebSocket
// per open page, on the loopback address only, every request checked for
// the run's token. It lives in a module of its own (velorin-web.so, the
// only part of velorin linked with the web library), which the bench loads
// when `--web` asks for it, so that no other start of velorin pays for
// loading that library.
//
// The transport runs its own thread. The bench's thread takes its events
// (a page opened, sent a message, closed) and hands it messages to send;
// everything the page asks for is decided there (sim/web_session.cpp).
// The interface is plain C: the module and velorin keep their own C++
// runtimes.
#pragma once

#include <cstddef>
#include <cstdint>

#define SIM_WEB_TRANSPORT_VERSION 1u
#define SIM_WEB_TRANSPORT_SYMBOL "sim_web_transport"

enum sim_web_event_kind_t : uint32_t {
    SIM_WEB_OPEN = 1,     // a page connected (conn is its number, never 0)
    SIM_WEB_CLOSE = 2,    // it went away
    SIM_WEB_TEXT = 3,     // a whole text message from it
    SIM_WEB_BINARY = 4,   // a whole binary message from it
};

struct sim_web_event_t {
    uint32_t kind;
    uint32_t conn;
    const uint8_t *data;  // valid until the next take
    size_t size;
};

struct sim_web_transport_t {
    uint32_t version;
    // Serves on 127.0.0.1:port (0: a free port the system picks) under
    // "/TOKEN/"; returns the port, or -1 with the reason in error.
    int (*start)(int port, const char *token, char *error, size_t error_size);
    // Readable while events wait (an eventfd).
    int (*events_fd)();
    // The next event; false when none waits.
    bool (*take)(sim_web_event_t *event);
    // Queues a message for one page (conn 0: every open page).
    void (*send)(uint32_t conn, const void *data, size_t size, bool binary);
    // Bytes queued and not yet sent, over all pages.
    size_t (*backlog)();
    // Closes every connection and stops serving.
    void (*stop)();
};

// The module's one export.
extern "C" const sim_web_transport_t *sim_web_transport();
