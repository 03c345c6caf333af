# Text handling as a log analyser would do it: splitting lines and fields,
# stripping, case folding, counting words, finding and replacing, joining,
# and wrapping text to a width.
log = """\
2024-01-05 10:00:01 INFO  server started on port 8080
2024-01-05 10:00:07 WARN  disk usage at 91%
2024-01-05 10:01:13 ERROR could not open 'config.toml'
  2024-01-05 10:02:00 INFO  client 10.0.0.7 connected
2024-01-05 10:02:09 ERROR timeout talking to 10.0.0.7

2024-01-05 10:03:30 INFO  shutting down
"""
levels = {}
errors = []
for line in log.splitlines():
    line = line.strip()
    if not line:
        continue
    date, time, level, message = line.split(None, 3)
    levels[level] = levels.get(level, 0) + 1
    if level == 'ERROR':
        errors.append((time, message))
print(sorted(levels.items()))
for time, message in errors:
    print(time.replace(':', 'h', 1), '|', message.upper(), '|', message.find('10.0.0.7'))

words = log.lower().replace(',', ' ').split()
freq = {}
for w in words:
    w = w.strip("'%:")
    if w.isalpha():
        freq[w] = freq.get(w, 0) + 1
print(sorted(w for w in freq if freq[w] > 1), len(freq))


def wrap(text, width):
    lines, current = [], ''
    for word in text.split():
        if current and len(current) + 1 + len(word) > width:
            lines.append(current)
            current = word
        else:
            current = current + ' ' + word if current else word
    if current:
        lines.append(current)
    return lines


text = 'The quick brown fox jumps over the lazy dog and keeps running far away'
for width in (10, 25, 80):
    print('\n'.join('|' + l + '|' for l in wrap(text, width)))

# Fields and partitions.
record = 'name=Ada Lovelace; born=1815 ; field = mathematics;'
fields = {}
for part in record.split(';'):
    key, sep, value = part.partition('=')
    if sep:
        fields[key.strip()] = value.strip()
print(sorted(fields.items()))
print('path/to/file.tar.gz'.rpartition('.'), 'path/to/file'.rsplit('/', 1), 'a,b,,c'.split(','))
print('  padded\t\n'.strip(), '--x--'.strip('-'), 'xxhixx'.lstrip('x'), 'xxhixx'.rstrip('x'))
print('Hello'.startswith('He'), 'Hello'.endswith(('lo', 'xx')), 'abc'.index('c'), 'abcabc'.rfind('b'))
print('spam ham jam'.replace('am', 'AM'), 'spam ham jam'.replace('am', '', 1), 'aaa'.count('a'), 'x'.join('abc'))
try:
    'abc'.index('z')
except ValueError:
    print('not found')
print(repr('tab\there'), repr("it's"), repr('say "hi"'), repr('both \' and "'), repr('\x01\x7f'))
print('é and ü'.encode('utf-8'), 'naïve'[2], len('naïve'), 'naïve'[1:3], b'caf\xc3\xa9'.decode())
print(str(b'abc', 'ascii'), 'ABC'.lower(), 'abc'.upper(), 'A1 b2'.isalpha(), '123'.isdigit(), '  '.isspace())
print(''.join(reversed('stressed')), 'level' == 'level'[::-1] if False else 'level'[4] + 'level'[0], ord('A'), chr(97))
