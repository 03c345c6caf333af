# A binary message protocol as device code writes it: frames built in a
# bytearray with a header, little- and big-endian fields, a checksum, byte
# stuffing, parsing back with slices and indexes, hex dumps, and the
# errors for truncated or corrupted frames.
START, ESC = 0x7E, 0x7D


def checksum(data):
    s = 0
    for b in data:
        s = (s + b) & 0xFF
    return (~s) & 0xFF


def build(kind, seq, payload):
    body = bytearray()
    body.append(kind)
    body += seq.to_bytes(2, 'big')
    body += len(payload).to_bytes(2, 'little')
    body.extend(payload)
    body.append(checksum(body))
    frame = bytearray([START])
    for b in body:
        if b in (START, ESC):
            frame.append(ESC)
            frame.append(b ^ 0x20)
        else:
            frame.append(b)
    return bytes(frame)


def parse(frame):
    if not frame or frame[0] != START:
        raise ValueError('no start byte')
    body = bytearray()
    i = 1
    while i < len(frame):
        b = frame[i]
        if b == ESC:
            i += 1
            if i == len(frame):
                raise ValueError('dangling escape')
            b = frame[i] ^ 0x20
        body.append(b)
        i += 1
    if len(body) < 6:
        raise ValueError('short frame')
    if checksum(body[:-1]) != body[-1]:
        raise ValueError('bad checksum')
    kind = body[0]
    seq = int.from_bytes(body[1:3], 'big')
    n = int.from_bytes(body[3:5], 'little')
    payload = bytes(body[5:5 + n])
    if len(payload) != n:
        raise ValueError('truncated payload')
    return kind, seq, payload


def hexdump(data):
    return ' '.join('%02x' % b for b in data)


messages = [(1, 0, b''), (2, 258, b'hello'), (3, 65535, bytes([0x7E, 0x7D, 0x00, 0xFF])), (4, 7, 'text'.encode())]
frames = [build(*m) for m in messages]
for m, f in zip(messages, frames):
    print(hexdump(f))
    print(parse(f) == m, len(f), f[1], f[-1])
for bad in (b'', b'\x00abc', frames[1][:-1], frames[2][:4], frames[1][:3] + b'\x00' + frames[1][4:], b'\x7e\x7d'):
    try:
        print(parse(bad))
    except ValueError as e:
        print('rejected:', e)

# Fields packed by hand, and what the integers look like as bytes.
reading = bytearray(8)
reading[0:2] = (1234).to_bytes(2, 'little')
reading[2:4] = (-5 & 0xFFFF).to_bytes(2, 'little')
reading[4:8] = (3000000000).to_bytes(4, 'big')
print(reading, hexdump(reading))
raw = int.from_bytes(reading[2:4], 'little')
print(int.from_bytes(reading[0:2], 'little'), raw - 0x10000 if raw & 0x8000 else raw, int.from_bytes(reading[4:], 'big'))
print(bytes.fromhex('de ad be ef'), b'\xde\xad'.hex(), bytes(3), bytes([65, 66]), b'AB' * 2, b'x' in b'xyz', b'abc'[1:])
buf = bytearray(b'header:')
buf.extend(b'data')
buf += bytes([0, 1])
buf[0] = ord('H')
del buf[6:7]  # (deleting one item by index is refused here: a slice does it)
print(buf, len(buf), buf.find(b'data'), buf.startswith(b'Head'), bytes(buf).split(b'r'), buf[:6].decode())
print(list(b'\x00\x7f\x80\xff'), [hex(b) for b in b'hi'], sum(b'\x01\x02\x03'), max(b'az'), bytes(reversed(b'abc')))
for v, n, order in ((255, 1, 'big'), (256, 1, 'big'), (-1, 1, 'little'), (2 ** 32 - 1, 4, 'little')):
    try:
        print(v.to_bytes(n, order))
    except OverflowError:
        print('OverflowError', v, n)
