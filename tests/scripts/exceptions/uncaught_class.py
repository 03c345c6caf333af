# An uncaught instance of a Python exception class prints under its own
# class name, after the exception it was raised while handling.


class SensorError(OSError):
    pass


def read(channel):
    try:
        return {0: 1.5}[channel]
    except KeyError:
        raise SensorError("channel %d not wired" % channel)


print(read(0))
read(3)
