#!/usr/bin/env python3
"""Packs a release folder into a zip and a tar.gz that are the same bytes
whenever the files are: entries in name order, one fixed time (the
commit's, from SOURCE_DATE_EPOCH), fixed permissions and owners, no time
in the gzip header.

usage: pack_release.py FOLDER OUTPUT_BASE
FOLDER's files go under a folder of FOLDER's own name in the archives;
OUTPUT_BASE.zip and OUTPUT_BASE.tar.gz are written.
"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def main(args):
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder, base = args
    top = os.path.basename(os.path.normpath(folder))
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    names = sorted(os.listdir(folder))
    contents = {}
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            contents[name] = f.read()

    # Zip times have two-second steps and start in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(base + ".zip", "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(f"{top}/{name}", date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the permissions below are read
            info.external_attr = 0o644 << 16
            archive.writestr(info, contents[name])

    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name in names:
            info = tarfile.TarInfo(f"{top}/{name}")
            info.size = len(contents[name])
            info.mtime = epoch
            info.mode = 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            archive.addfile(info, io.BytesIO(contents[name]))
    with open(base + ".tar.gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as packed:
            packed.write(buffer.getvalue())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
