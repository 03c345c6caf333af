# The collections module: its members, and OrderedDict reached through it.
import collections
from collections import OrderedDict, deque, namedtuple

print(collections.__name__, sorted(k for k in dir(collections) if not k.startswith('_')))
print(collections.deque is deque, collections.namedtuple is namedtuple, collections.OrderedDict is OrderedDict)

# OrderedDict keeps insertion order and pops from the end.
od = OrderedDict()
for k in 'zyxw':
    od[k] = ord(k)
print(list(od), list(od.values()), od.popitem(), list(od.items()))
od.move_to_end('z')
od.move_to_end('x', last=False)
print(list(od), od)
print(OrderedDict(a=1) == {'a': 1}, {'a': 1} == OrderedDict(a=1))
print(OrderedDict([(1, 2), (3, 4)]) == OrderedDict([(3, 4), (1, 2)]), len(OrderedDict.fromkeys('abc')))
