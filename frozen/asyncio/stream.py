# Streams: reading and writing a stream object (a UART, the console) from
# tasks, each waiting through select until the stream is ready.
from . import core


class Stream:
    def __init__(self, s, e={}):
        self.s = s
        self.e = e
        self.out_buf = b""

    def get_extra_info(self, v):
        return self.e[v]

    def close(self):
        pass

    async def wait_closed(self):
        self.s.close()

    async def read(self, n=-1):
        await core._io_queue.queue_read(self.s)
        return self.s.read(n)

    async def readinto(self, buf):
        await core._io_queue.queue_read(self.s)
        return self.s.readinto(buf)

    async def readexactly(self, n):
        r = b""
        while n:
            await core._io_queue.queue_read(self.s)
            r2 = self.s.read(n)
            if r2 is not None:
                if not len(r2):
                    raise EOFError
                r += r2
                n -= len(r2)
        return r

    async def readline(self):
        line = b""
        while True:
            await core._io_queue.queue_read(self.s)
            part = self.s.readline()
            if part is not None:
                line += part
            if not part or line[-1:] == b"\n":
                return line

    def write(self, buf):
        self.out_buf += buf

    async def drain(self):
        buf = self.out_buf
        self.out_buf = b""
        mv = memoryview(buf)
        off = 0
        while off < len(mv):
            await core._io_queue.queue_write(self.s)
            n = self.s.write(mv[off:])
            if n is not None:
                off += n

    async def __aenter__(self):
        return self

    async def __aexit__(self, exc_type, exc, tb):
        await self.drain()
        self.close()


StreamReader = Stream
StreamWriter = Stream
