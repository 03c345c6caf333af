# _asyncio's task queue and tasks: tick order across the wrap, FIFO among
# equal keys, removal anywhere in the heap, and the await and cancel rules.
from _asyncio import Task, TaskQueue

q = TaskQueue()
a, b = Task(None), Task(None)
q.push(b, 5)
q.push(a, 2**29 - 10)  # due before 5: 5 comes after the wrap
print(q.pop() is a, q.pop() is b, q.peek())
try:
    q.pop()
except IndexError as e:
    print("IndexError", e)

ts = [Task(i) for i in range(3)]
for t in ts:
    q.push(t, 7)
print([q.pop().coro for _ in range(3)])

# Many keys, removals from the middle of the heap, pops in key order.
keys = [(i * 7919) % 1000 for i in range(60)]
tasks = [Task(k) for k in keys]
for t, k in zip(tasks, keys):
    q.push(t, k)
for t in tasks[::3]:
    q.remove(t)
q.remove(Task(0))  # in no queue: nothing happens
out = []
while q.peek():
    out.append(q.pop().ph_key)
expect = sorted(k for i, k in enumerate(keys) if i % 3)
print(out == expect, len(out))

t = Task(None)
print(t.coro, t.data, t.state, t.ph_key, t.done())
t.data = 5
t.state = None
print(t.data, t.done())
t.state = 1
try:
    iter(t)
except RuntimeError as e:
    print("RuntimeError", e)
