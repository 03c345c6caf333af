# Data structures written by hand, as course exercises and small tools do:
# a stack and a queue on lists, a linked list with iteration and removal,
# a binary search tree with in-order traversal, a binary heap, a trie, an
# LRU cache on a dict and a list, and a graph search.
stack = []
for ch in '([{}])(':
    if ch in '([{':
        stack.append(ch)
    elif stack and {')': '(', ']': '[', '}': '{'}[ch] == stack[-1]:
        stack.pop()
print('unbalanced' if stack else 'balanced', stack)
queue = [1, 2, 3]
queue.append(4)
print(queue.pop(0), queue.pop(0), queue, queue.insert(0, 0), queue)


class LinkedList:
    class Node:
        def __init__(self, value, next=None):
            self.value = value
            self.next = next

    def __init__(self, values=()):
        self.head = None
        for v in reversed(list(values)):
            self.head = LinkedList.Node(v, self.head)

    def __iter__(self):
        node = self.head
        while node:
            yield node.value
            node = node.next

    def __len__(self):
        return sum(1 for _ in self)

    def remove(self, value):
        prev, node = None, self.head
        while node and node.value != value:
            prev, node = node, node.next
        if node is None:
            raise ValueError(value)
        if prev is None:
            self.head = node.next
        else:
            prev.next = node.next

    def reverse(self):
        prev, node = None, self.head
        while node:
            node.next, prev, node = prev, node, node.next
        self.head = prev


ll = LinkedList('abcde')
ll.remove('a')
ll.remove('d')
ll.reverse()
print(list(ll), len(ll), 'c' in ll)
try:
    ll.remove('z')
except ValueError as e:
    print('ValueError', e.args)


class BST:
    def __init__(self):
        self.root = None

    def insert(self, key):
        node = [key, None, None]
        if self.root is None:
            self.root = node
            return
        cur = self.root
        while True:
            side = 1 if key < cur[0] else 2
            if cur[side] is None:
                cur[side] = node
                return
            cur = cur[side]

    def inorder(self):
        out, stack, cur = [], [], self.root
        while stack or cur:
            while cur:
                stack.append(cur)
                cur = cur[1]
            cur = stack.pop()
            out.append(cur[0])
            cur = cur[2]
        return out

    def height(self, node='root'):
        node = self.root if node == 'root' else node
        return 0 if node is None else 1 + max(self.height(node[1]), self.height(node[2]))


t = BST()
for k in [50, 30, 70, 20, 40, 60, 80, 35, 45, 65]:
    t.insert(k)
print(t.inorder(), t.height())


def heap_push(h, v):
    h.append(v)
    i = len(h) - 1
    while i and h[(i - 1) // 2] > h[i]:
        h[(i - 1) // 2], h[i] = h[i], h[(i - 1) // 2]
        i = (i - 1) // 2


def heap_pop(h):
    last = h.pop()
    if not h:
        return last
    top, h[0] = h[0], last
    i = 0
    while True:
        c = 2 * i + 1
        if c >= len(h):
            break
        if c + 1 < len(h) and h[c + 1] < h[c]:
            c += 1
        if h[i] <= h[c]:
            break
        h[i], h[c] = h[c], h[i]
        i = c
    return top


h = []
for v in [5, 3, 8, 1, 9, 2, 2 ** 40, -7, 3]:
    heap_push(h, v)
print([heap_pop(h) for _ in range(9)])

trie = {}
for word in ['car', 'cart', 'care', 'dog', 'do']:
    node = trie
    for ch in word:
        node = node.setdefault(ch, {})
    node['$'] = True


def words(node, prefix=''):
    found = [prefix] if '$' in node else []
    for ch in sorted(k for k in node if k != '$'):
        found += words(node[ch], prefix + ch)
    return found


print(words(trie), words(trie['c']['a'], 'ca'))


class LRU:
    def __init__(self, size):
        self.size = size
        self.data = {}
        self.order = []

    def get(self, key):
        if key not in self.data:
            return None
        self.order.remove(key)
        self.order.append(key)
        return self.data[key]

    def put(self, key, value):
        if key in self.data:
            self.order.remove(key)
        elif len(self.data) == self.size:
            del self.data[self.order.pop(0)]
        self.data[key] = value
        self.order.append(key)


c = LRU(2)
c.put('a', 1)
c.put('b', 2)
c.get('a')
c.put('c', 3)
print(c.get('a'), c.get('b'), c.get('c'), c.order)

graph = {'a': ['b', 'c'], 'b': ['d'], 'c': ['d', 'e'], 'd': ['f'], 'e': ['f'], 'f': []}


def bfs(start, goal):
    frontier, seen = [[start]], {start}
    while frontier:
        path = frontier.pop(0)
        if path[-1] == goal:
            return path
        for nxt in graph[path[-1]]:
            if nxt not in seen:
                seen.add(nxt)
                frontier.append(path + [nxt])
    return None


def dfs_order(node, seen=None):
    seen = [] if seen is None else seen
    seen.append(node)
    for nxt in graph[node]:
        if nxt not in seen:
            dfs_order(nxt, seen)
    return seen


print(bfs('a', 'f'), bfs('f', 'a'), dfs_order('a'))
