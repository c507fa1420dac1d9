#!/usr/bin/env python3
"""Reads an mbox, or a Maildir (a directory), with Python's email package, as an archive tool
would, and prints each message's From, To, Subject and Date as the package decodes them, an
empty line, its body and a line "--". The Maildir's messages come in the order of delivery
(the Q number of their names). Exits 1, naming what it found, when a message has a defect, a
header line that is not ASCII or longer than 78 columns, a body line longer than 998 bytes, or
no Message-ID; 2 when the mailbox cannot be read.

usage: read_mailbox.py MAILBOX
"""
import email
import email.policy
import mailbox
import os
import re
import sys


def messages(path):
    if os.path.isdir(path):
        box = mailbox.Maildir(path, factory=None, create=False)
        keys = sorted(box.keys(), key=lambda k: int(re.search(r"Q(\d+)", k).group(1)))
    else:
        box = mailbox.mbox(path, factory=None, create=False)
        keys = list(box.keys())
    for key in keys:
        yield box.get_bytes(key)


def problems(raw, msg):
    found = [repr(d) for d in msg.defects]
    for name in msg.keys():
        found += [f"{name}: {d!r}" for d in getattr(msg[name], "defects", [])]
    head, _, body = raw.partition(b"\n\n")
    for line in head.split(b"\n"):
        if any(b > 0x7E for b in line):
            found.append(f"header line not in ASCII: {line[:40]!r}")
        if len(line) > 78:
            found.append(f"header line of {len(line)} columns: {line[:40]!r}")
    for line in body.split(b"\n"):
        if len(line) > 998:
            found.append(f"body line of {len(line)} bytes")
    if msg["Message-ID"] is None:
        found.append("no Message-ID")
    return found


def main():
    out = []
    bad = False
    try:
        raws = list(messages(sys.argv[1]))
    except Exception as error:  # noqa: BLE001 - any failure to read is reported
        print(f"cannot read {sys.argv[1]}: {error}", file=sys.stderr)
        return 2
    for raw in raws:
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        for problem in problems(raw, msg):
            print(f"defect in {msg['Message-ID']}: {problem}", file=sys.stderr)
            bad = True
        for name in ("From", "To", "Subject", "Date"):
            if msg[name] is not None:
                out.append(f"{name}: {msg[name]}")
        out.append("")
        out.append(msg.get_content() + "--")
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8") if out else b"")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
