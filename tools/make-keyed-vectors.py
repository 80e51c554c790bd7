#!/usr/bin/env python3
"""make-keyed-vectors.py -- writes tests/encoding/data/keyed_vectors.txt

An independent model of the keyed scrambler in plain Python (whose float is
an IEEE double with correctly rounded +, *, and sqrt), used once to produce
the golden vectors that every build's tests check. The expected codes are
committed; the tests never run this script. Running it again must reproduce
the committed file byte for byte: if it does not, a frozen choice changed.

    python3 tools/make-keyed-vectors.py > tests/encoding/data/keyed_vectors.txt
"""
import math
import random
import sys

# The frozen choices, stated again here independently of the C++ sources.
ALPHABET = "0123456789ABCDEFGHJKMNPQRTUVWXYZ"
LOOK_ALIKES = {"O": 0, "I": 1, "L": 1, "S": 5}
SEED_FIRST_OFFSET = 1000003
SEED_SECOND_OFFSET = 1299709
SEED_INDEX_OFFSET = 65521
SEED_PREVIOUS_OFFSET = 65537
SCALE = float.fromhex("0x1.f6a7a2955385ep+7")  # 80 * pi, rounded to double
GUARD_INTEGER = 2.0 ** -20
GUARD_FRACTION = 2.0 ** -12
KEY_LIMIT = 1000000


def char_to_symbol(byte):
    c = chr(byte & 0x7F)
    u = c.upper() if c.isalpha() else c
    if u in ALPHABET:
        return ALPHABET.index(u)
    if u in LOOK_ALIKES:
        return LOOK_ALIKES[u]
    return (byte & 0x7F) & 31


def rotation_amount(second, index, previous, width):
    h = (second * 0x9E3779B1 + index * 0x85EBCA77 + previous * 0xC2B2AE3D) & 0xFFFFFFFF
    return (h >> 24) % width


def keystream_value(first, second, index, previous, width):
    seed = float((first + SEED_FIRST_OFFSET) * (second + SEED_SECOND_OFFSET)
                 + (index + SEED_INDEX_OFFSET) * (previous + SEED_PREVIOUS_OFFSET))
    assert seed < 2.0 ** 53  # exact
    q = math.sqrt(seed) * SCALE
    assert q < 2.0 ** 32
    n = int(q + GUARD_INTEGER) & 0xFFFFFFFF
    f = q - n
    t = int(f * float(1 << width) + GUARD_FRACTION) & 0xFFFFFFFF
    assert 0 <= t <= (1 << width)
    return t


def visit_order(n, m):
    mid = (n - 1) // 2 if n % 2 else n // 2 - 1
    pos = mid
    for i in range(m):
        yield pos
        if pos == mid:
            pos = n - 1
        elif pos > mid:
            pos = n - 1 - pos
        else:
            pos = n - 2 - pos


def scramble_pass(values, m, first, second, width):
    mask = (1 << width) - 1
    out = []
    p = 0
    for i, pos in enumerate(visit_order(len(values), m)):
        k = rotation_amount(second, i, p, width)
        t = keystream_value(first, second, i, p, width)
        x = (values[pos] + (1 << width) - t) & mask
        v = ((x >> k) | (x << (width - k))) & mask
        out.append(v)
        p = v
    return out


def encode(text, length, first, second):
    if length == 0 or first >= KEY_LIMIT or second >= KEY_LIMIT or len(text) == 0:
        return ""
    n = min(len(text), length)
    symbols = [char_to_symbol(b) for b in text[:n]]
    return "".join(ALPHABET[v] for v in scramble_pass(symbols, length, first, second, 5))


def encode_wide(units, length, first, second):
    """EncodeW: the code of the UTF-8 bytes of a UTF-16 text (a lone surrogate in its three-byte form)."""
    text = b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", "surrogatepass")
    return encode(text.encode("utf-8", "surrogatepass"), length, first, second)


def utf16_units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def encode_time(block, first, second):
    if first >= KEY_LIMIT or second >= KEY_LIMIT:
        return ""
    return "".join("%02X" % v for v in scramble_pass(list(block), 16, first, second, 8))


def system_time(*fields):
    return b"".join(f.to_bytes(2, "little") for f in fields)


def main():
    rng = random.Random(20261218)
    keys = [(0, 0), (0, 999999), (999999, 0), (999999, 999999), (1, 2), (123456, 654321)]
    texts = [
        b"A", b"0", b"Z", b"a", b"O", b"!", b" ", b"\x01", b"\x7f", b"\x80", b"\xff",
        b"AB", b"HELLO", b"hello", b"He110", b"HELL0 WORLD", b"Kelvane Setup 1.0",
        b"user@example.org", b"0123456789", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        b"abcdefghijklmnopqrstuvwxyz", b"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
        bytes(range(1, 128)), bytes(range(128, 256)), bytes(range(1, 256)),
        b"\t\r\n", b"OILS", b"0115",
    ]
    lengths = [1, 2, 3, 5, 8, 16, 31, 32, 33, 64, 100, 255, 256, 1000]
    cases = []
    for text in texts:
        for first, second in keys[:4]:
            for length in (1, 8, len(text), 64):
                cases.append((text, length, first, second))
    for length in lengths:
        for first, second in keys:
            cases.append((b"Kelvane", length, first, second))
    for _ in range(120):
        n = rng.choice([1, 2, 3, 7, 16, 50, 200, 999, 1000])
        text = bytes(rng.randrange(1, 256) for _ in range(n))
        length = rng.choice([1, n, max(1, n // 2), min(1000, n + rng.randrange(1, 300))])
        first, second = rng.choice(keys + [(rng.randrange(KEY_LIMIT), rng.randrange(KEY_LIMIT))])
        cases.append((text, length, first, second))

    times = [
        bytes(16),
        bytes([0xFF] * 16),
        system_time(2026, 12, 5, 18, 11, 20, 33, 457),
        system_time(2026, 12, 4, 18, 11, 20, 33, 457),  # only the day of the week differs
        system_time(1601, 1, 0, 1, 0, 0, 0, 0),
        system_time(30827, 12, 6, 31, 23, 59, 59, 999),
        system_time(65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535),
        system_time(2000, 2, 2, 29, 12, 30, 30, 500),
        system_time(1999, 12, 5, 31, 23, 59, 59, 999),
        system_time(2038, 1, 2, 19, 3, 14, 7, 0),
    ]
    time_cases = []
    for block in times:
        for first, second in keys:
            time_cases.append((block, first, second))
    for _ in range(60):
        block = bytes(rng.randrange(256) for _ in range(16))
        first, second = rng.choice(keys + [(rng.randrange(KEY_LIMIT), rng.randrange(KEY_LIMIT))])
        time_cases.append((block, first, second))

    wide_texts = [
        "Jane Example", "M\u00fcller", "M\u00dcLLER", "\u0418\u0432\u0430\u043d", "\u62a5\u544a",
        "\U0001F600", "\u014csaka", "Osaka", "\uff0e\uff0e", "a\U0001F600b\u0416",
        "\ud800x", "x\udfff", "\udc00\ud800",
    ]
    wide_cases = []
    for text in wide_texts:
        units = tuple(utf16_units(text))
        for first, second in keys[:4] + [keys[5]]:
            for length in (1, 8, len(text.encode("utf-8", "surrogatepass")), 64):
                wide_cases.append((units, length, first, second))
    for _ in range(60):
        n = rng.choice([1, 2, 5, 16, 100, 400])
        text = "".join(chr(rng.choice([rng.randrange(0x20, 0x7F), rng.randrange(0xA0, 0xD800),
                                       rng.randrange(0xE000, 0x10000), rng.randrange(0x10000, 0x110000)]))
                       for _ in range(n))
        units = tuple(utf16_units(text))
        length = rng.choice([1, n, min(1000, 3 * n + rng.randrange(1, 100))])
        first, second = rng.choice(keys + [(rng.randrange(KEY_LIMIT), rng.randrange(KEY_LIMIT))])
        wide_cases.append((units, length, first, second))

    cases = list(dict.fromkeys(cases))
    time_cases = list(dict.fromkeys(time_cases))
    wide_cases = list(dict.fromkeys(wide_cases))
    out = sys.stdout
    out.write("# Golden keyed codes: made once by tools/make-keyed-vectors.py and committed.\n")
    out.write("# Every build must reproduce each code exactly; never regenerate to make a test pass.\n")
    out.write("# E <length> <first key> <second key> <text as hex bytes> <code>\n")
    out.write("# T <first key> <second key> <16 time bytes as hex> <code>\n")
    out.write("# W <length> <first key> <second key> <text as UTF-16 units, four hex digits each> <code>\n")
    for text, length, first, second in cases:
        out.write("E %d %d %d %s %s\n" % (length, first, second, text.hex(), encode(text, length, first, second)))
    for block, first, second in time_cases:
        out.write("T %d %d %s %s\n" % (first, second, block.hex(), encode_time(block, first, second)))
    for units, length, first, second in wide_cases:
        out.write("W %d %d %d %s %s\n" % (length, first, second, "".join("%04x" % u for u in units),
                                          encode_wide(units, length, first, second)))


if __name__ == "__main__":
    main()
