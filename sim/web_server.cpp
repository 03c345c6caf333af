// The web transport (sim/web_transport.h) on the web library: the page's
// embedded files over HTTP and the board's WebSocket, served from a thread
// of its own on 127.0.0.1 only. Every request must carry the run's token as
// the first part of its path ("/TOKEN/index.html", "/TOKEN/ws"); anything
// else is refused before any other work, and the WebSocket also needs the
// page's own origin (or none) and the board's protocol name.
#include <libwebsockets.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/web_assets.h"
#include "sim/web_transport.h"

namespace {

constexpr const char *WS_PROTOCOL = "velorin-board";
// Both the HTTP and the WebSocket side send at most this much per writeable callback, so one large
// file or message does not hold up the other connections on the single server thread.
constexpr size_t CHUNK = 64 * 1024;            // bytes per WebSocket fragment sent
constexpr size_t MAX_MESSAGE = 32u << 20;      // a page's message (a file upload) at most
constexpr size_t MAX_HEADER = 4096;

// The front message of a queue may be partly sent; sent is the offset of its next fragment.
struct out_msg_t {
    std::string data;
    bool binary;
    size_t sent = 0;
};

// Made when the WebSocket is established and deleted when it closes, with t_stop freeing what is
// left. Only the server thread touches it while that thread runs.
struct conn_t {
    uint32_t id;
    lws *wsi;
    std::deque<out_msg_t> queue;
    // Collects the pieces of one incoming message until its last fragment has arrived.
    std::string rx;
    bool rx_binary = false;
    bool too_big = false;
};

// Per HTTP request: the file being sent and how far.
struct http_pss_t {
    const sim_web_asset_t *asset;
    size_t sent;
};

// Per WebSocket: its connection record (owned by the server).
struct ws_pss_t {
    conn_t *conn;
};

// A message on its way from the bench to the server thread; conn 0 addresses every open page.
struct pending_t {
    uint32_t conn;
    std::string data;
    bool binary;
};

// State shared by the bench thread and the server thread. Outgoing messages go from t_send through
// outbox to the per-connection queues, and incoming events go from post_event through inbox to
// t_take. Each direction has its own lock, held only while the deques are changed. token and port
// are written before the thread starts and only read by it afterwards.
struct server_t {
    lws_context *context = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::string token;
    int port = 0;
    int event_fd = -1;
    // Bench thread -> server thread.
    std::mutex out_lock;
    std::deque<pending_t> outbox;
    // Bytes accepted by t_send and not yet written to a page, counted once per receiving page.
    // Both threads change it, hence the atomic.
    std::atomic<size_t> backlog{0};
    // Server thread -> bench thread.
    std::mutex in_lock;
    std::deque<sim_web_event_t> inbox;  // data owned by inbox_data
    // Runs in step with inbox: entry n holds the bytes of event n, so both are pushed and popped
    // together under in_lock.
    std::deque<std::string> inbox_data;
    std::string taken;  // the data of the event last taken
    // Server thread only.
    std::map<uint32_t, conn_t *> conns;
    // Starts at 1 because 0 means all connections in t_send.
    uint32_t next_id = 1;
};

server_t g;

// Compares in time that depends only on the lengths, so that the answer's
// timing tells nothing about how much of a guessed token was right.
bool same_secret(const char *a, size_t alen, const std::string &b) {
    // A wrong length has to be recorded here, since the loop covers only b: "abcd" against "abc"
    // shows no differing byte, yet must fail.
    unsigned char diff = alen == b.size() ? 0 : 1;
    for (size_t i = 0; i < b.size(); i++) {
        diff |= (unsigned char)((i < alen ? (unsigned char)a[i] : 0) ^ (unsigned char)b[i]);
    }
    return diff == 0;
}

// The path's first segment is the token; *rest is what follows its slash.
bool token_ok(const char *path, const char **rest) {
    if (path == nullptr || path[0] != '/') {
        return false;
    }
    const char *seg = path + 1;
    const char *slash = strchr(seg, '/');
    size_t len = slash != nullptr ? (size_t)(slash - seg) : strlen(seg);
    // The secret is compared before the slash is looked at. "/TOKEN/ws" leaves "ws" in *rest,
    // while "/TOKEN" alone is refused.
    if (!same_secret(seg, len, g.token) || slash == nullptr) {
        return false;
    }
    *rest = slash + 1;
    return true;
}

// Queues an event for the bench and wakes it. The write comes after the push, so a bench that
// wakes finds the event; if t_take has already fetched it, the wake-up just finds an empty inbox.
void post_event(uint32_t kind, uint32_t conn, std::string data) {
    {
        std::lock_guard<std::mutex> l(g.in_lock);
        g.inbox_data.push_back(std::move(data));
        g.inbox.push_back({kind, conn, nullptr, 0});
    }
    uint64_t one = 1;
    ssize_t w = write(g.event_fd, &one, sizeof one);
    (void)w;
}

const sim_web_asset_t *find_asset(const char *name) {
    // "/TOKEN/" leaves an empty name, which stands for the page itself.
    if (*name == 0) {
        name = "index.html";
    }
    for (const sim_web_asset_t *a = SIM_WEB_ASSETS; a->name != nullptr; a++) {
        if (strcmp(a->name, name) == 0) {
            return a;
        }
    }
    return nullptr;
}

// Ends an HTTP request with a status and a one-line text body.
int refuse(lws *wsi, unsigned status, const char *text) {
    // The library writes its framing into the LWS_PRE bytes in front of the payload, so every
    // buffer given to lws_write reserves them.
    uint8_t buf[LWS_PRE + 512];
    uint8_t *start = buf + LWS_PRE, *p = start, *end = buf + sizeof buf - 1;
    size_t n = strlen(text);
    if (lws_add_http_common_headers(wsi, status, "text/plain; charset=utf-8", n, &p, end) ||
        lws_finalize_write_http_header(wsi, start, &p, end)) {
        return -1;
    }
    std::vector<uint8_t> body(LWS_PRE + n);
    memcpy(body.data() + LWS_PRE, text, n);
    lws_write(wsi, body.data() + LWS_PRE, n, LWS_WRITE_HTTP_FINAL);
    // A nonzero result means the connection cannot be kept for another request; returning -1
    // closes it.
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// Plain HTTP: the page's files, to GET requests with the token only.
int callback_http(lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len) {
    http_pss_t *pss = (http_pss_t *)user;
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            // A WebSocket that asked for no protocol (or another one)
            // lands here: refused.
            return -1;
        case LWS_CALLBACK_HTTP: {
            const char *rest = nullptr;
            // The token is checked before method and name, so without it every request gets the
            // same answer, whether the file exists or not.
            if (!token_ok((const char *)in, &rest)) {
                return refuse(wsi, HTTP_STATUS_FORBIDDEN, "This board's page needs the address velorin printed.\n");
            }
            // The library files the path under a token for its method, so this one is empty for
            // anything but GET.
            if (lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) <= 0) {
                return refuse(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED, "Only GET is served here.\n");
            }
            const sim_web_asset_t *asset = find_asset(rest);
            if (asset == nullptr) {
                return refuse(wsi, HTTP_STATUS_NOT_FOUND, "No such file.\n");
            }
            uint8_t buf[LWS_PRE + 1024];
            uint8_t *start = buf + LWS_PRE, *p = start, *end = buf + sizeof buf - 1;
            // The token is part of the page's address, so no-referrer keeps it out of requests to
            // other sites and no-store keeps the files out of caches.
            static const char *const extra[][2] = {
                {"cache-control:", "no-store"},
                {"x-content-type-options:", "nosniff"},
                {"referrer-policy:", "no-referrer"},
                {"x-frame-options:", "DENY"},
            };
            if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, asset->type, asset->size, &p, end)) {
                return 1;
            }
            for (const auto &h : extra) {
                if (lws_add_http_header_by_name(wsi, (const unsigned char *)h[0], (const unsigned char *)h[1],
                                                (int)strlen(h[1]), &p, end)) {
                    return 1;
                }
            }
            if (lws_finalize_write_http_header(wsi, start, &p, end)) {
                return 1;
            }
            // Only the headers are ready at this point; the body follows in chunks from the
            // writeable callback, which continues at sent.
            pss->asset = asset;
            pss->sent = 0;
            lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_HTTP_BODY:
            return 0;
        case LWS_CALLBACK_HTTP_WRITEABLE: {
            if (pss == nullptr || pss->asset == nullptr) {
                return 0;
            }
            size_t n = pss->asset->size - pss->sent;
            if (n > CHUNK) {
                n = CHUNK;
            }
            std::vector<uint8_t> buf(LWS_PRE + n);
            memcpy(buf.data() + LWS_PRE, pss->asset->data + pss->sent, n);
            bool last = pss->sent + n == pss->asset->size;
            if (lws_write(wsi, buf.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != (int)n) {
                return 1;
            }
            pss->sent += n;
            if (last) {
                // The connection may stay open for another request, so a stray writeable callback
                // must find nothing to send.
                pss->asset = nullptr;
                return lws_http_transaction_completed(wsi) ? -1 : 0;
            }
            lws_callback_on_writable(wsi);
            return 0;
        }
        // Raised on the server thread by lws_cancel_service, which t_send calls after filling
        // outbox. This hand-over lets only the server thread touch conns and the queues.
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
            // The bench handed over messages: into the pages' queues.
            std::deque<pending_t> batch;
            {
                std::lock_guard<std::mutex> l(g.out_lock);
                // Swapping the whole deque out keeps the lock short, so the bench does not wait
                // while messages are copied to the pages.
                batch.swap(g.outbox);
            }
            for (pending_t &m : batch) {
                size_t size = m.data.size();
                bool queued = false;
                for (auto &kv : g.conns) {
                    if (m.conn == 0 || m.conn == kv.first) {
                        kv.second->queue.push_back({m.data, m.binary});
                        g.backlog += size;
                        lws_callback_on_writable(kv.second->wsi);
                        queued = true;
                    }
                }
                (void)queued;
                // A 100-byte message for three pages goes from 100 to 400 and then to 300; with no
                // matching page it returns to 0. Subtracting last keeps the unsigned count from
                // dropping below zero.
                g.backlog -= size;  // counted once when handed over
            }
            return 0;
        }
        default:
            return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

// The header text of a request (empty when absent or too long).
std::string header(lws *wsi, enum lws_token_indexes token) {
    int n = lws_hdr_total_length(wsi, token);
    if (n <= 0 || (size_t)n >= MAX_HEADER) {
        return "";
    }
    // One byte more than the text, because lws_hdr_copy also writes a terminating zero; the resize
    // below drops it.
    std::string s((size_t)n + 1, '\0');
    if (lws_hdr_copy(wsi, &s[0], n + 1, token) < 0) {
        return "";
    }
    s.resize((size_t)n);
    return s;
}

// Whether a WebSocket upgrade may go on: the token, the path "ws", and an
// origin that is this server's own when the browser names one (a page of
// any other site is refused even if it learnt the address).
bool upgrade_ok(lws *wsi) {
    std::string uri = header(wsi, WSI_TOKEN_GET_URI);
    const char *rest = nullptr;
    if (!token_ok(uri.c_str(), &rest)) {
        return false;
    }
    std::string path(rest);
    size_t q = path.find('?');
    if (path.substr(0, q) != "ws") {
        return false;
    }
    std::string origin = header(wsi, WSI_TOKEN_ORIGIN);
    if (origin.empty()) {
        // header() returns empty both for a missing origin and for one that is too long. Only the
        // missing one may pass, so the raw length decides.
        return lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) <= 0;
    }
    std::string port = std::to_string(g.port);
    return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

int callback_ws(lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len) {
    ws_pss_t *pss = (ws_pss_t *)user;
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            return upgrade_ok(wsi) ? 0 : -1;
        case LWS_CALLBACK_ESTABLISHED: {
            conn_t *c = new conn_t;
            c->id = g.next_id++;
            c->wsi = wsi;
            pss->conn = c;
            g.conns[c->id] = c;
            // The bench learns the id from this event and needs it to address this page alone.
            post_event(SIM_WEB_OPEN, c->id, "");
            return 0;
        }
        case LWS_CALLBACK_CLOSED: {
            conn_t *c = pss->conn;
            if (c != nullptr) {
                for (const out_msg_t &m : c->queue) {
                    // What was never sent leaves the backlog here; the part already sent was
                    // subtracted as it went out.
                    g.backlog -= m.data.size() - m.sent;
                }
                g.conns.erase(c->id);
                post_event(SIM_WEB_CLOSE, c->id, "");
                delete c;
                pss->conn = nullptr;
            }
            return 0;
        }
        case LWS_CALLBACK_RECEIVE: {
            conn_t *c = pss->conn;
            if (c == nullptr) {
                return -1;
            }
            // One message can arrive in many callbacks, so the state of the previous one is reset
            // only at its first fragment.
            if (lws_is_first_fragment(wsi)) {
                c->rx.clear();
                c->rx_binary = lws_frame_is_binary(wsi) != 0;
                c->too_big = false;
            }
            // Exactly 32 MiB still passes. Beyond that the collected bytes are freed at once, and
            // too_big makes later pieces be dropped although rx is empty again.
            if (c->rx.size() + len > MAX_MESSAGE) {
                c->too_big = true;
                c->rx.clear();
            } else if (!c->too_big) {
                c->rx.append((const char *)in, len);
            }
            // Both tests are needed: the final frame may itself be delivered in several pieces,
            // and only the last of them completes the message.
            if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
                if (c->too_big) {
                    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
                    return -1;
                }
                post_event(c->rx_binary ? SIM_WEB_BINARY : SIM_WEB_TEXT, c->id, std::move(c->rx));
                // A moved-from string has no defined content, so it is replaced by an empty one.
                c->rx = std::string();
            }
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            conn_t *c = pss->conn;
            if (c == nullptr || c->queue.empty()) {
                return 0;
            }
            out_msg_t &m = c->queue.front();
            size_t n = m.data.size() - m.sent;
            if (n > CHUNK) {
                n = CHUNK;
            }
            // A message of 150 KiB goes out as fragments of 64, 64 and 22 KiB: the first carries
            // the text or binary type, the last ends the message. An empty message is first and
            // last at once.
            bool first = m.sent == 0, last = m.sent + n == m.data.size();
            std::vector<uint8_t> buf(LWS_PRE + n);
            memcpy(buf.data() + LWS_PRE, m.data.data() + m.sent, n);
            int flags = lws_write_ws_flags(m.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT, first, last);
            if (lws_write(wsi, buf.data() + LWS_PRE, n, (enum lws_write_protocol)flags) < (int)n) {
                return -1;
            }
            m.sent += n;
            g.backlog -= n;
            if (last) {
                // m refers to the front element and must not be used after this.
                c->queue.pop_front();
            }
            if (!c->queue.empty()) {
                // One write per callback, so another callback is requested while anything is
                // queued.
                lws_callback_on_writable(wsi);
            }
            return 0;
        }
        default:
            return 0;
    }
}

// The library gives plain HTTP to the first entry, and upgrades that name no protocol land there
// too. The name in the second entry is what a page must ask for, and the null entry ends the list.
const lws_protocols PROTOCOLS[] = {
    {"http", callback_http, sizeof(http_pss_t), 0, 0, nullptr, 0},
    {WS_PROTOCOL, callback_ws, sizeof(ws_pss_t), 64 * 1024, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The library's lines bring their own newline.
void log_line(int level, const char *line) {
    (void)level;
    fprintf(stderr, "velorin: web: %s", line);
}

// The server thread's loop. lws_service sleeps until there is work, so t_stop has to wake it for
// the flag to be noticed.
void serve() {
    while (!g.stopping.load()) {
        if (lws_service(g.context, 0) < 0) {
            break;
        }
    }
}

// Returns the port in use, or -1 with the reason in error. The thread starts last, once token,
// event_fd, context and port are set.
int t_start(int port, const char *token, char *error, size_t error_size) {
    g.token = token;
    // Non-blocking, so that t_take can clear it without stalling the bench when the count is
    // already zero.
    g.event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (g.event_fd < 0) {
        snprintf(error, error_size, "eventfd: %s", strerror(errno));
        return -1;
    }
    lws_set_log_level(LLL_ERR, log_line);
    lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    info.port = port;
    // The loopback address only, and no IPv6 socket beside it.
    info.iface = "127.0.0.1";
    info.protocols = PROTOCOLS;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_VALIDATE_UTF8;
    info.server_string = "velorin";
    g.context = lws_create_context(&info);
    if (g.context == nullptr) {
        snprintf(error, error_size, "cannot serve on 127.0.0.1:%d (is the port taken?)", port);
        return -1;
    }
    lws_vhost *vh = lws_get_vhost_by_name(g.context, "default");
    // The port actually bound is asked for, because upgrade_ok compares it with the browser's
    // origin.
    g.port = vh != nullptr ? lws_get_vhost_listen_port(vh) : port;
    if (g.port <= 0) {
        lws_context_destroy(g.context);
        g.context = nullptr;
        snprintf(error, error_size, "cannot serve on 127.0.0.1:%d", port);
        return -1;
    }
    g.thread = std::thread(serve);
    return g.port;
}

int t_events_fd() {
    return g.event_fd;
}

// Hands out one event per call. Call it until it returns false: the descriptor is cleared only
// when the inbox is found empty, so until then it stays readable.
bool t_take(sim_web_event_t *event) {
    std::lock_guard<std::mutex> l(g.in_lock);
    if (g.inbox.empty()) {
        uint64_t v;
        // Reading resets the count. A post that comes after this empty check writes again, so its
        // wake-up is not lost.
        ssize_t r = read(g.event_fd, &v, sizeof v);
        (void)r;
        return false;
    }
    *event = g.inbox.front();
    g.inbox.pop_front();
    // The bytes move into g.taken, so event->data stays valid only until the next event is taken.
    g.taken = std::move(g.inbox_data.front());
    g.inbox_data.pop_front();
    event->data = (const uint8_t *)g.taken.data();
    event->size = g.taken.size();
    return true;
}

void t_send(uint32_t conn, const void *data, size_t size, bool binary) {
    if (g.context == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> l(g.out_lock);
        g.outbox.push_back({conn, std::string((const char *)data, size), binary});
        // Counted under the lock, so the server thread cannot subtract the size before it was
        // added.
        g.backlog += size;
    }
    // Wakes the server thread, which then moves outbox into the queues.
    lws_cancel_service(g.context);
}

size_t t_backlog() {
    return g.backlog.load();
}

void t_stop() {
    if (g.context == nullptr) {
        return;
    }
    // Set before the wake-up; otherwise the thread could wake, see false and go back to sleep.
    g.stopping.store(true);
    lws_cancel_service(g.context);
    if (g.thread.joinable()) {
        g.thread.join();
    }
    // Destroyed only after the join, as the thread uses the context until then. Closing
    // connections here can still run callback_ws, now on the caller's thread, and that removes
    // their entries from conns.
    lws_context_destroy(g.context);
    g.context = nullptr;
    for (auto &kv : g.conns) {
        delete kv.second;
    }
    g.conns.clear();
}

const sim_web_transport_t TRANSPORT = {
    SIM_WEB_TRANSPORT_VERSION, t_start, t_events_fd, t_take, t_send, t_backlog, t_stop,
};

}  // namespace

// C linkage keeps the symbol's name unmangled and default visibility exports it, so a loader can
// look it up by name. The table is static and is not to be freed.
extern "C" __attribute__((visibility("default"))) const sim_web_transport_t *sim_web_transport() {
    return &TRANSPORT;
}
