# zlib.decompress: the three framings chosen by wbits, the result type, and
# errors for damaged, cut-short and mismatched streams.
import zlib

RAW = bytes.fromhex("cb48cdc9c957c8409000")
ZLIB = bytes.fromhex("789ccb48cdc9c957c84090003a2e067d")
GZIP = bytes.fromhex("1f8b0800000000000203cb48cdc9c957c84090008088f9e511000000")


def fails(f, *a):
    try:
        print(f(*a))
    except Exception as e:
        print(type(e).__name__, e.args)


print(zlib.decompress(ZLIB), zlib.decompress(ZLIB, 15), zlib.decompress(bytearray(ZLIB), 0, 4))
print(zlib.decompress(RAW, -15), zlib.decompress(RAW, -9), zlib.decompress(GZIP, 31), zlib.decompress(GZIP, 16))
out = zlib.decompress(ZLIB)
out.extend(b"!")
print(type(out).__name__, out)
# A damaged checksum, a damaged block, streams cut short, the wrong framing.
fails(zlib.decompress, ZLIB[:-1] + b"\x00")
fails(zlib.decompress, GZIP[:-5] + b"\x00" + GZIP[-4:], 31)
fails(zlib.decompress, b"\xff" + RAW[1:], -15)
fails(zlib.decompress, ZLIB[:-4])
fails(zlib.decompress, RAW[:5], -15)
fails(zlib.decompress, GZIP[:-1], 31)
fails(zlib.decompress, b"")
fails(zlib.decompress, GZIP)
fails(zlib.decompress, ZLIB, 31)
# A preset dictionary cannot be given: such a stream is a data error.
fails(zlib.decompress, bytes.fromhex("78bb0000000000"))
# Arguments.
fails(zlib.decompress, 5)
fails(zlib.decompress)
fails(zlib.decompress, ZLIB, 0, 0, 0)
