# bytes and bytearray with other buffers, and the empty bytearray (whose
# storage once was no storage at all).

# bytes + any object with a readable buffer gives bytes; bytearray + any
# buffer gives a bytearray. A str on the right contributes its UTF-8 bytes.
print(b'ab' + b'cd', b'ab' + bytearray(b'cd'), b'' + bytearray(b'cd'), b'ab' + b'')
print(b'ab' + 'cd', b'ab' + '\u00e9', b'' + 'x', type(b'' + 'x').__name__)
print(bytearray(b'ab') + b'cd', bytearray(b'ab') + 'cd', bytearray() + 'z')
acc = b'x'
acc += 'yz'
acc += bytearray(b'!')
print(acc)
acc = bytearray()
acc += 'yz'
print(acc)

# The other direction and the other operators stay refused.
for f in (lambda: 'cd' + b'ab', lambda: 'cd' + bytearray(b'ab'), lambda: b'ab' + 1, lambda: b'ab' + [1],
          lambda: 'a' in b'abc', lambda: b'a' < 'b', lambda: b'ab' + None):
    try:
        print(f())
    except TypeError:
        print('TypeError')
print(b'ab' == 'ab', b'ab' != 'ab', b'ab' == bytearray(b'ab'))

# The empty bytearray, made in every way.
made = [bytearray(), bytearray(0), bytearray(b''), bytearray([]), bytearray(b'abc')[1:1], bytearray(b'xy') * 0]
shrunk = bytearray(b'xy')
shrunk *= 0
made.append(shrunk)
cleared = bytearray(b'xyz')
del cleared[:]
made.append(cleared)
for e in made:
    print(e, len(e), bool(e), e == b'', e == bytearray(), e < b'a', e >= b'', e > b'')
    print(e.find(b''), e.rfind(b''), e.index(b''), b'' in e, b'a' in e, bytearray() in e, e.count(b''))
    print(e.replace(b'', b'x'), e.replace(b'a', b'b'), e.split(b','), e.strip(), e.upper(), e.decode(), e.hex())
    print(e * 3, 3 * e, e + e, e + b'ab', b'ab' + e, e + 'ab', list(e), e[:], e[0:0], list(iter(e)))
    print(e.startswith(b''), e.endswith(b''), e.join([b'a', b'b']), bytes(e), bytearray(e))
grow = bytearray()
grow.append(1)
grow.extend(b'ab')
grow += bytearray()
print(grow, grow.find(b''), grow.rfind(b''))
