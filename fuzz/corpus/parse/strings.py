a = 'single' "double" '''triple
quoted''' """also
triple"""
b = b'bytes\x00\xff' rb'\d' br"\\"
c = r'raw\n' u'unicode \u1234 \U0001f600 \N' '\a\b\f\n\r\t\v\\\'\"\0\777'
d = f'{x} and {y!r:>{width}} {z=} {{literal}} {a!=b} {d[1:2]}'
e = rf'{raw}\n' fr"{also}" f'''{
multi}'''
f = 'line \
continued'
