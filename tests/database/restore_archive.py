#!/usr/bin/python3
# Writes a ZIP archive for the restore tests with Python's zipfile, which keeps entry names
# exactly as given (leading "/", "..", subfolders) and can mark an entry as a symbolic link.
# Usage: restore_archive.py ARCHIVE COMMENT ENTRY...
#   ENTRY is NAME=TEXT (a file holding TEXT), or link:NAME=TARGET (a symbolic link).
import sys
import zipfile

archive, comment, entries = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for entry in entries:
        name, _, text = entry.partition("=")
        if name.startswith("link:"):
            info = zipfile.ZipInfo(name[len("link:"):])
            info.create_system = 3  # Unix
            info.external_attr = (0o120777 << 16)
            z.writestr(info, text)
        else:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (0o100644 << 16)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    z.comment = comment.encode("latin-1")
