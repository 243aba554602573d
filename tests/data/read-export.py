#!/usr/bin/env python3
"""Reads an exported file the way another program would and prints its records as JSON.

    read-export.py csv FILE ENCODING DELIMITER QUOTE   (an empty QUOTE: no quoting at all)
    read-export.py xml FILE                            (the encoding comes from the declaration)

Exits with 2 and the parser's message on stderr when the file is not well formed.
"""
import csv
import json
import sys
import xml.etree.ElementTree as ET


def read_csv(path, encoding, delimiter, quote):
    with open(path, newline="", encoding=encoding) as f:
        if quote:
            reader = csv.reader(f, delimiter=delimiter, quotechar=quote, doublequote=True, strict=True)
        else:
            reader = csv.reader(f, delimiter=delimiter, quoting=csv.QUOTE_NONE, strict=True)
        return [row for row in reader]


def read_xml(path):
    root = ET.parse(path).getroot()
    if root.tag != "records":
        raise ValueError("root element is %s, not records" % root.tag)
    records = []
    for record in root:
        if record.tag != "record":
            raise ValueError("element %s inside records" % record.tag)
        records.append([[field.tag, field.text or ""] for field in record])
    return records


def main():
    kind, path = sys.argv[1], sys.argv[2]
    try:
        if kind == "csv":
            result = read_csv(path, sys.argv[3], sys.argv[4], sys.argv[5])
        else:
            result = read_xml(path)
    except Exception as error:  # the parser's verdict is the test's answer
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 2
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
