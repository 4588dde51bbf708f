#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (2020-12): the schema itself first, then each
document, printing every way a document departs from it. A file may hold several documents,
one after another (the output of several runs).

usage: validate_json.py SCHEMA.json DOCUMENTS.json...   (exit status 1 when any departs)
"""
import json
import sys

from jsonschema import Draft202012Validator


def documents(text):
    """The JSON documents of the text, in order."""
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return
        document, at = decoder.raw_decode(text, at)
        yield document


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: validate_json.py SCHEMA.json DOCUMENT.json...")
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    ok = True
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        found = 0
        for number, document in enumerate(documents(text), 1):
            found += 1
            for error in validator.iter_errors(document):
                where = "/".join(str(part) for part in error.path) or "(the document)"
                message = error.message if len(error.message) <= 300 else error.message[:300] + "..."
                print(f"{path}: document {number}: {where}: {message}", file=sys.stderr)
                ok = False
        if found == 0:
            print(f"{path}: no JSON document", file=sys.stderr)
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
