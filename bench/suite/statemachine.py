# A state machine over a byte stream: framed messages (a start byte, a
# length, a payload with escaped bytes, a checksum) arrive mixed with noise;
# the parser runs a byte at a time through its states, checks each frame and
# dispatches it by its type.
try:
    N = int(input())  # rounds over the stream
except EOFError:
    N = 280

START, ESC, END = 0x7E, 0x7D, 0x7F
seed = 17


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8


def make_stream(frames):
    out = bytearray()
    for i in range(frames):
        if rand() % 5 == 0:
            out.extend(bytes([rand() & 0x7C for _ in range(rand() % 6)]))
        payload = bytes([rand() & 0xFF for _ in range(2 + rand() % 14)])
        body = bytearray([rand() % 4, len(payload)]) + payload
        check = sum(body) & 0xFF
        if rand() % 23 == 0:
            check ^= 1  # a damaged frame
        body.append(check)
        out.append(START)
        for b in body:
            if b in (START, ESC, END):
                out.append(ESC)
                out.append(b ^ 0x20)
            else:
                out.append(b)
        out.append(END)
    return bytes(out)


IDLE, BODY, ESCAPED = 0, 1, 2


class Parser:
    def __init__(self):
        self.state = IDLE
        self.frame = bytearray()
        self.good = 0
        self.bad = 0
        self.noise = 0
        self.by_type = [0, 0, 0, 0]
        self.values = 0

    def feed(self, data):
        for b in data:
            st = self.state
            if st == IDLE:
                if b == START:
                    self.frame = bytearray()
                    self.state = BODY
                else:
                    self.noise += 1
            elif st == BODY:
                if b == ESC:
                    self.state = ESCAPED
                elif b == END:
                    self.finish()
                    self.state = IDLE
                elif b == START:
                    self.bad += 1
                    self.frame = bytearray()
                else:
                    self.frame.append(b)
            else:
                self.frame.append(b ^ 0x20)
                self.state = BODY

    def finish(self):
        f = self.frame
        if len(f) < 3 or f[1] != len(f) - 3 or sum(f[:-1]) & 0xFF != f[-1]:
            self.bad += 1
            return
        self.good += 1
        kind = f[0]
        self.by_type[kind] += 1
        if kind == 0:
            self.values += f[2]
        elif kind == 1:
            self.values += int.from_bytes(f[2:4], "little")
        elif kind == 2:
            self.values += max(f[2:-1])
        else:
            self.values += len(f)


stream = make_stream(3000)
p = Parser()
for _ in range(N):
    for i in range(0, len(stream), 256):
        p.feed(stream[i:i + 256])
print("checksum", p.good, p.bad, p.noise, p.by_type, p.values)
