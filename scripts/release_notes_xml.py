#!/usr/bin/env python3
"""Prints the notes of one release of CHANGELOG.md as the paragraphs and lists of an AppStream
release description: the section's text as paragraphs, each group's heading as a paragraph
and its items as a list, without the Markdown.

usage: release_notes_xml.py CHANGELOG.md VERSION
"""
import re
import sys
from xml.sax.saxutils import escape


def plain(text):
    """The text without its Markdown: links keep their words, code and emphasis their text."""
    text = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("`", "")
    text = re.sub(r"\*\*([^*]*)\*\*", r"\1", text)
    return escape(" ".join(text.split()))


def section(lines, version):
    """The lines of the version's section, without its heading."""
    heading = re.compile(r"^## \[" + re.escape(version) + r"\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$")
    start = next((i for i, line in enumerate(lines) if heading.match(line)), None)
    if start is None:
        sys.exit(f"release_notes_xml.py: no section for {version}")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start + 1 : end]


def blocks(lines):
    """("p", text) for a paragraph or a group's heading, ("li", text) for a list item."""
    kind, words = None, []
    for line in lines + [""]:
        starts_item = line.startswith("- ")
        if kind and (not line.strip() or starts_item or line.startswith("#")):
            yield kind, " ".join(words)
            kind, words = None, []
        if line.startswith("### "):
            yield "p", line[4:]
        elif starts_item:
            kind, words = "li", [line[2:]]
        elif line.strip():
            if kind is None:
                kind = "p"
            words.append(line.strip())


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: release_notes_xml.py CHANGELOG.md VERSION")
    with open(sys.argv[1], encoding="utf-8") as changelog:
        lines = changelog.read().splitlines()
    out, in_list = [], False
    for kind, text in blocks(section(lines, sys.argv[2])):
        if kind == "li" and not in_list:
            out.append("        <ul>")
        elif kind != "li" and in_list:
            out.append("        </ul>")
        in_list = kind == "li"
        indent = "          " if in_list else "        "
        out.append(f"{indent}<{kind}>{plain(text)}</{kind}>")
    if in_list:
        out.append("        </ul>")
    print("\n".join(out))


if __name__ == "__main__":
    main()
