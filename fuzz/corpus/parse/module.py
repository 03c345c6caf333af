"""Module doc string."""
import os, sys as system
from . import a, b as c
from ..pkg.mod import (x, y,)
from m import *

X = const(1 << 4)
_Y = const(X * 2 + 1)

@decorator(arg=1)
class Thing(Base, metaclass=Meta):
    value: int = 0

    def __init__(self, a, b=2, *args, c, d=4, **kwargs) -> None:
        super().__init__()
        self.a, self.b = a, b
        global counter
        counter += 1

    async def run(self):
        async with lock as held:
            await held
        async for item in stream():
            yield item
