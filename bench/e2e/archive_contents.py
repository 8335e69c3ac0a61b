#!/usr/bin/env python3
"""Prints what a reader reads back from a packed sheet (.mca): the header
fields that do not depend on how the blocks were compressed, the properties,
and per file its name, size and SHA-256 of the decompressed contents.

archive_contents.py SHEET.mca [DUMP_FOLDER]   (with DUMP_FOLDER: the files too)
archive_contents.py --zlib9-size SHEET.mca    (the size the same archive has
                                               with every block deflated by zlib
                                               at level 9)

Two archives whose listings are equal read back the same bytes, whatever
compressor made their blocks. One field differs on every run by design and is
left out of the hash: the random instance number of a relation (".ttr" bytes 4
to 7), which the relation's index files copy.
"""
import hashlib
import os
import struct
import sys
import zlib


def utf16_strings(data, count):
    out, pos = [], 0
    for _ in range(count):
        end = pos
        while data[end:end + 2] != b"\0\0":
            end += 2
        out.append(data[pos:end].decode("utf-16-le"))
        pos = end + 2
    return out


def main():
    zlib9 = len(sys.argv) == 3 and sys.argv[1] == "--zlib9-size"
    if zlib9:
        del sys.argv[1]
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: archive_contents.py [--zlib9-size] SHEET.mca [DUMP_FOLDER]")
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    (magic, version, files, ctype, bsize, _largest, blocks, total, nprops,
     size_off, names_off, props_off, table_off, data_off, length) = struct.unpack_from("<15I", raw, 0)
    if magic != 0x42000001 or length != len(raw):
        sys.exit("not a sound archive")
    sizes = struct.unpack_from("<%dI" % files, raw, size_off)
    names = utf16_strings(raw[names_off:props_off], files)
    props = utf16_strings(raw[props_off:table_off], 2 * nprops)
    csizes = struct.unpack_from("<%dI" % blocks, raw, table_off)
    contents = bytearray()
    pos = data_off
    for i, c in enumerate(csizes):
        block = raw[pos:pos + c]
        pos += c
        want = min(bsize, total - i * bsize)
        plain = zlib.decompress(block) if ctype == 1 else block
        if len(plain) != want:
            sys.exit("block %d gives %d bytes, not %d" % (i, len(plain), want))
        contents += plain
    if zlib9:
        print(data_off + sum(len(zlib.compress(bytes(contents[p:p + bsize]), 9))
                             for p in range(0, total, bsize)))
        return
    print("version %d files %d compression %d block %d blocks %d total %d" %
          (version, files, ctype, bsize, blocks, total))
    for k in range(nprops):
        print("property %s = %s" % (props[2 * k], props[2 * k + 1]))
    start = 0
    for name, size in zip(names, sizes):
        data = bytes(contents[start:start + size])
        start += size
        hashed = data[:4] + b"\0\0\0\0" + data[8:] if name.endswith(".ttr") else data
        print("file %s %d %s" % (name, size, hashlib.sha256(hashed).hexdigest()))
        if len(sys.argv) == 3:
            os.makedirs(sys.argv[2], exist_ok=True)
            with open(os.path.join(sys.argv[2], name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
