# Permutations by flips: for every permutation of 1..n (in the order of a
# counting scheme), reverse the prefix whose length is the first element
# until 1 comes first; the most flips, and a signed sum of the flip counts.
try:
    N, ROUNDS = [int(x) for x in input().split()]
except EOFError:
    N, ROUNDS = 9, 4


def fannkuch(n):
    perm1 = list(range(n))
    count = [0] * n
    max_flips = 0
    checksum = 0
    sign = 1
    r = n
    while True:
        while r != 1:
            count[r - 1] = r
            r -= 1
        perm = perm1[:]
        flips = 0
        k = perm[0]
        while k:
            perm[:k + 1] = perm[k::-1]
            flips += 1
            k = perm[0]
        if flips > max_flips:
            max_flips = flips
        checksum += flips if sign > 0 else -flips
        sign = -sign
        # The next permutation: rotate the first r + 1 elements.
        while True:
            if r == n:
                return max_flips, checksum
            first = perm1[0]
            i = 0
            while i < r:
                perm1[i] = perm1[i + 1]
                i += 1
            perm1[r] = first
            count[r] -= 1
            if count[r] > 0:
                break
            r += 1


for _ in range(ROUNDS):
    flips, check = fannkuch(N)
print("checksum", check, "max flips", flips)
