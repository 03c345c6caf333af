# time's calendar: localtime and mktime both ways, struct_time, the missing
# real-time clock, and fields out of their ranges (normalised as C's mktime
# does) and out of the board's range.
import time

t = time.localtime(946684800)
print(t)
print(t.tm_year, t.tm_wday, t.tm_yday, t[0], len(t), isinstance(t, tuple))
for secs in (946684800, 951782400, 978307199, 1700000000, 1709164800, 2147483648, 4102444800, 253402300799):
    lt = time.localtime(secs)
    print(secs, tuple(lt), time.mktime(lt) == secs)
print(time.localtime(1700000000.9)[5])

# Fields beyond their ranges carry over.
for fields in ((2000, 13, 1, 0, 0, 0), (2000, 1, 0, 0, 0, 0), (2000, 3, 0, 0, 0, 0), (2001, 2, 29, 0, 0, 0),
               (2000, 1, 1, 24, 0, 0), (2000, 1, 1, 0, 0, -1), (2000, 1, 1, -25, 0, 0), (2000, 1, 400, 0, 0, 0),
               (2000, 0, 1, 0, 0, 0), (2000, -11, 1, 0, 0, 0), (2000, 25, 1, 0, 61, 61), (2010, 1, 1, 0, 0, 0)):
    s = time.mktime(fields + (0, 0, -1))
    print(fields, s, tuple(time.localtime(s))[:6] if s > 946684799 else "before 2000")

st = time.struct_time((2020, 2, 29, 12, 30, 45, 5, 60, 0))
print(st, st.tm_mon, time.mktime(st))


def error(f, *args):
    try:
        f(*args)
    except Exception as e:
        print(type(e).__name__, e)


error(time.localtime, 946684799)
error(time.localtime, -1)
error(time.localtime)
error(time.localtime, None)
error(time.localtime, 1e30)
error(time.localtime, "x")
error(time.time)
error(time.mktime, (1999, 12, 31, 0, 0, 0, 0, 0, -1))
error(time.mktime, (2000, 1, 1))
error(time.mktime, [2000, 1, 1, 0, 0, 0, 0, 0, 0])
error(time.mktime, (2000, 1, 1, 0, 0, 0, 0, 0, 0, 0))
error(time.mktime, (2000, "1", 1, 0, 0, 0, 0, 0, 0))
error(time.struct_time, (1, 2, 3))
error(time.struct_time, 5)
