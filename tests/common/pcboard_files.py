"""The board's own configuration files, made as the board's setup program
lays them out: PCBOARD.DAT (DOS text, one setting a line), CNAMES.@@@ (a
record length, then one fixed record per conference) and DIR.LST (one
fixed record per file area). The tests build their boards with these, and
the sample board's files in examples/board are made by them too:

    python3 tests/common/pcboard_files.py examples/board

writes them again (a test checks that they are what this makes)."""

import os
import struct
import sys

# Offsets and sizes of the path fields of a conference record that the
# tests set; the fields not named here stay empty (NUL).
CONFERENCE_FIELDS = {
    "name": (0, 14),
    "messages": (27, 32),
    "public_upload": (156, 29),
    "public_upload_folder": (185, 26),
    "private_upload": (212, 29),
    "private_upload_folder": (241, 26),
    "doors": (296, 33),
    "dir_lst": (482, 33),
    "download_paths": (515, 33),
}
CONFERENCE_RECORD = 548
DIR_LST_RECORD = 96


def as_bytes(value):
    return value if isinstance(value, bytes) else value.encode("latin-1")


def pcboard_dat(conference_file, lines=40, settings=None, version="15.0"):
    """A PCBOARD.DAT of `lines` lines whose line 31 names `conference_file`.
    The other lines hold settings a clean does not read: `settings` maps a
    line number to its text, the rest are yes/no answers."""
    settings = dict(settings or {})
    settings[31] = conference_file
    text = [b"*** PCBoard Version " + as_bytes(version) + b" data file ***"]
    for number in range(2, lines + 1):
        text.append(as_bytes(settings.get(number,
                                          "0" if number % 3 else "-1")))
    return b"".join(line + b"\r\n" for line in text)


def conference(record_length=CONFERENCE_RECORD, pad=b"\0", **fields):
    """One conference record: each field given, its text then `pad`; the
    record filled to `record_length` with NULs (later releases' fields)."""
    record = bytearray(max(record_length, CONFERENCE_RECORD))
    for key, value in fields.items():
        offset, size = CONFERENCE_FIELDS[key]
        value = as_bytes(value)
        assert len(value) <= size, (key, value)
        record[offset:offset + size] = value + pad * (size - len(value))
    return bytes(record[:record_length])


def cnames(records, record_length=CONFERENCE_RECORD):
    """A CNAMES.@@@ of `records` (each a dict of fields, or bytes as made
    by `conference`)."""
    data = struct.pack("<H", record_length)
    for record in records:
        if isinstance(record, dict):
            record = conference(record_length, **record)
        data += record
    return data


def dir_lst(paths, pad=b" "):
    """A DIR.LST: one record per path (an empty one for ""), each with a
    folder for the files, a description and the sort byte 0."""
    data = b""
    for number, path in enumerate(paths, 1):
        fields = [(as_bytes(path), 30), (b"C:\\PCB\\FILES\\" if path else b"", 30),
                  (b"Area %d" % number if path else b"", 35)]
        for value, size in fields:
            data += value + pad * (size - len(value))
        data += b"\0"
    return data


# The sample board: its main conference lists DIR01 and DIR02 in its
# DIR.LST and takes its uploads into DIR01; conference 1 is not in use.
SAMPLE_FILES = {
    "c/PCB/PCBOARD.DAT": lambda: pcboard_dat("C:\\PCB\\CNAMES"),
    "c/PCB/CNAMES.@@@": lambda: cnames([
        {"name": "Main Board", "messages": "C:\\PCB\\MAIN\\MSGS",
         "public_upload": "C:\\PCB\\DIR01",
         "public_upload_folder": "C:\\PCB\\UPLOAD\\",
         "dir_lst": "C:\\PCB\\DIR.LST"},
        {},
    ]),
    "c/PCB/DIR.LST": lambda: dir_lst(["C:\\PCB\\DIR01", "D:\\FILES\\DIR02"]),
}


def write_sample(board):
    for name, make in SAMPLE_FILES.items():
        with open(os.path.join(board, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pcboard_files.py BOARD_FOLDER")
    write_sample(sys.argv[1])
