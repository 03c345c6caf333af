"""End-to-end: the board's web server without a browser. It listens on the
loopback address only; every HTTP request and WebSocket upgrade without the
run's token (or with a wrong one, a prefix of it, a longer one) is refused,
as is an upgrade from another site's page or without the board's protocol;
and what a page sends is checked before it reaches the bench: drive paths
cannot leave the drive, pin names and modes come from fixed sets, console
bytes reach the prompt. `--web PORT` serves on that port and a taken port
is reported."""
import base64
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)


def wait_for(cond, what, seconds=60):
    end = time.time() + seconds
    while True:
        v = cond()
        if v:
            return v
        if time.time() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Board:
    def __init__(self, tmp, name, port=None):
        self.control = os.path.join(tmp, name + ".sock")
        args = [VELORIN, "--headless", "--web"] + ([str(port)] if port is not None else [])
        args += ["--flash", os.path.join(tmp, name + ".img"), "--control", self.control]
        self.out_path = os.path.join(tmp, name + ".out")
        self.err_path = os.path.join(tmp, name + ".err")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=open(self.out_path, "wb"),
                                     stderr=open(self.err_path, "wb"), env=ENV)
        self.url = None

    def wait_url(self):
        def found():
            m = re.search(rb"velorin: the board's page is at (http://127\.0\.0\.1:(\d+)/([0-9a-f]{32})/)",
                          open(self.out_path, "rb").read())
            return m or self.proc.poll() is not None
        m = wait_for(found, "the page's address")
        check(m is not True and m is not False and hasattr(m, "group"),
              "no address: " + open(self.err_path).read())
        self.url, self.port, self.token = m.group(1).decode(), int(m.group(2)), m.group(3).decode()
        return self

    def ctl(self, *words):
        return subprocess.run([VELORIN, "ctl", "--control", self.control] + list(words), capture_output=True,
                              env=ENV, timeout=60).stdout.decode()

    def stop(self):
        if self.proc.poll() is None:
            self.ctl("quit")
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def http(port, request):
    """Sends a raw request; returns (status, body)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(request.encode())
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        m = re.search(rb"content-length: *(\d+)", head, re.I)
        if m and len(body) >= int(m.group(1)):
            break
    s.close()
    status = int(data.split(b" ", 2)[1]) if data.startswith(b"HTTP/") else 0
    return status, data.partition(b"\r\n\r\n")[2]


def get(port, path):
    return http(port, "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % (path, port))


class WebSocket:
    """Just enough of a WebSocket client for the board's protocol."""

    def __init__(self, port, path, protocol="velorin-board", origin=None):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        req = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n" % (path, port, key))
        if protocol:
            req += "Sec-WebSocket-Protocol: %s\r\n" % protocol
        if origin:
            req += "Origin: %s\r\n" % origin
        self.s.sendall((req + "\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.s.recv(1)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/") else 0
        self.buf = b""

    def send(self, data, binary=False):
        if isinstance(data, str):
            data = data.encode()
        mask = os.urandom(4)
        n = len(data)
        head = bytes([0x82 if binary else 0x81])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        self.s.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.s.recv(65536)
            if not chunk:
                raise EOFError("the server closed the WebSocket")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def recv(self):
        """One whole message: (binary, bytes)."""
        data, binary = b"", None
        while True:
            b0, b1 = self._need(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._need(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._need(8))[0]
            payload = self._need(n)
            op = b0 & 0x0F
            if op == 8:
                raise EOFError("closed")
            if op in (1, 2):
                binary = op == 2
            if op in (0, 1, 2):
                data += payload
                if b0 & 0x80:
                    return binary, data

    def reply(self, request_id):
        """Messages until the reply to request_id; returns it."""
        while True:
            binary, data = self.recv()
            if not binary:
                m = json.loads(data)
                if m.get("t") == "reply" and m.get("id") == request_id:
                    return m


def listening_addresses(pid):
    """The TCP sockets the process listens on: [(family, address hex)]."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        m = re.match(r"socket:\[(\d+)\]", target)
        if m:
            inodes.add(m.group(1))
    found = []
    for table in ("tcp", "tcp6"):
        try:
            lines = open("/proc/net/" + table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            f = line.split()
            if f[3] == "0A" and f[9] in inodes:  # LISTEN
                found.append((table, f[1]))
    return found


def main():
    r = subprocess.run([VELORIN, "--web", "abc", "--headless"], capture_output=True, env=ENV, timeout=60)
    check(r.returncode == 2 and b"unexpected argument" in r.stderr, "--web abc: %r" % (r.stderr,))
    r = subprocess.run([VELORIN, "--web=70000", "--headless"], capture_output=True, env=ENV, timeout=60)
    check(r.returncode == 2 and b"port number" in r.stderr, "--web=70000: %r" % (r.stderr,))

    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp, "a").wait_url()
        try:
            port, token = b.port, b.token
            # Listening on the loopback address only, and only there.
            addrs = listening_addresses(b.proc.pid)
            mine = [a for a in addrs if a[1].endswith(":%04X" % port)]
            check(mine == [("tcp", "0100007F:%04X" % port)], "listening on %r" % (addrs,))

            status, body = get(port, "/%s/" % token)
            check(status == 200 and b"<title>" in body, "the page: %d" % status)
            status, body = get(port, "/%s/xterm.js" % token)
            check(status == 200 and len(body) > 100000, "the terminal widget: %d, %d bytes" % (status, len(body)))
            check(get(port, "/%s/nothing.js" % token)[0] == 404, "a missing file")
            for bad in ("/", "/index.html", "/xterm.js", "/%s" % token, "/%s/" % token[:-1],
                        "/%sa/" % token, "/%s/" % ("0" * 32), "/ws"):
                status, body = get(port, bad)
                check(status == 403 and token.encode() not in body, "%s answered %d" % (bad, status))
            status, _ = http(port, "POST /%s/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                                   "Connection: close\r\n\r\nhi" % token)
            check(status in (403, 405), "POST answered %d" % status)
            status, _ = http(port, "POST /x/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                                   "Connection: close\r\n\r\nhi")
            check(status == 403, "POST without the token answered %d" % status)

            # Upgrades: only with the token, on ws, with the protocol, from
            # the page's own origin (or a client that names none).
            for path, proto, origin in (("/ws", "velorin-board", None), ("/x/ws", "velorin-board", None),
                                        ("/%s/ws" % token[:-1], "velorin-board", None),
                                        ("/%s/other" % token, "velorin-board", None),
                                        ("/%s/ws" % token, None, None),
                                        ("/%s/ws" % token, "chat", None),
                                        ("/%s/ws" % token, "velorin-board", "http://example.com"),
                                        ("/%s/ws" % token, "velorin-board", "http://127.0.0.1:1")):
                ws = WebSocket(port, path, proto, origin)
                check(ws.status != 101, "upgrade %s %s %s was accepted" % (path, proto, origin))
                ws.s.close()

            ws = WebSocket(port, "/%s/ws" % token, origin="http://127.0.0.1:%d" % port)
            check(ws.status == 101, "the page's own upgrade: %d" % ws.status)
            _, hello = ws.recv()
            hello = json.loads(hello)
            check(hello["t"] == "hello" and hello["board"] == "evk", "hello: %r" % (hello,))
            names = [n for p in hello["pins"] for n in p["names"]]
            check("D5" in names and "LED" in names and "BUTTON" in names, "pins: %r" % (names,))

            # Requests are checked before they reach the bench.
            for i, (req, want) in enumerate((("ls %2F..%2Fetc", ". or .. part"),
                                             ("cat %2Fa%2F%2Fb", "empty"),
                                             ("ls etc", "starts with /"),
                                             ("rm %2Fa%5Cb", "backslash"),
                                             ("mkdir %2Fa%0Ab", "control character"),
                                             ("cat %2F%FF", "not UTF-8"),
                                             ("pin NOPE high", "not understood"),
                                             ("pin D5 sideways", "not understood"),
                                             ("pin D5 high;quit", "not understood"),
                                             ("encoder D5 D5 1", "not understood"),
                                             ("encoder D5 D4 100", "-64 to 64"),
                                             ("power explode", "not understood"),
                                             ("screenshot %2Ftmp%2Fx.png", "not understood"),
                                             ("wav 99", "no such take")), start=1):
                ws.send("%d %s" % (i, req))
                m = ws.reply(i)
                check(not m["ok"] and want in m["text"], "%s: %r" % (req, m))
            check("power on" in b.ctl("status"), "a refused request changed the board")

            ws.send("100 pin D5 high")
            check(ws.reply(100)["ok"], "pin D5 high")
            wait_for(lambda: "D5 level 1 drive high" in b.ctl("pin", "D5"), "D5 driven high")
            ws.send("101 pin D5 float")
            check(ws.reply(101)["ok"], "pin D5 float")

            # Console bytes: Enter at the wait opens the prompt, a line runs.
            seen = b""

            def console_has(text):
                nonlocal seen
                while text not in seen:
                    binary, data = ws.recv()
                    if binary and data[:1] == b"c":
                        seen += data[1:]
                return True
            console_has(b"Press any key to enter the REPL")
            ws.send(b"c\r", binary=True)
            console_has(b">>> ")
            ws.send(b"cprint(6 * 7)\r", binary=True)
            console_has(b"\r\n42\r\n")

            # The page may wire the displays it offers, and only those.
            ws.send("103 attach oled")
            check(ws.reply(103)["ok"], "attach oled")
            check("0x3c oled" in b.ctl("i2c", "list"), "the OLED on the bench")
            ws.send("104 attach oled")
            m = ws.reply(104)
            check(not m["ok"] and "already there" in m["text"], "a second OLED: %r" % (m,))
            ws.send("105 attach tft")
            m = ws.reply(105)
            check(not m["ok"] and "--board test" in m["text"], "a TFT on the evaluation board: %r" % (m,))
            ws.send("106 attach eeprom")
            check(not ws.reply(106)["ok"], "attach eeprom")

            ws.send("102 power off")
            check(ws.reply(102)["ok"], "power off")
            check("power off" in b.ctl("status"), "the page's power off")
            ws.s.close()

            # A second board on the same port is told why it cannot serve.
            c = Board(tmp, "c", port)
            check(c.proc.wait(60) == 1, "a second server on the port")
            check(b"cannot serve on 127.0.0.1:%d" % port in open(c.err_path, "rb").read(), "its message")
        finally:
            b.stop()

        # --web PORT: that port.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        free = probe.getsockname()[1]
        probe.close()
        d = Board(tmp, "d", free).wait_url()
        try:
            check(d.port == free, "asked for %d, got %d" % (free, d.port))
        finally:
            d.stop()
    print("web server: ok")


main()
