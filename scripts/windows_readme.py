#!/usr/bin/env python3
"""Writes README.txt, the README of the Windows zip, from the sections of README.md marked for
it: the text between a line "<!-- README.txt: TITLE -->" and the next "<!-- /README.txt -->"
goes under the heading TITLE, blocks of the same title together, the titles in the order
below. Inside a block, the lines between "<!-- not in README.txt -->" and
"<!-- /not in README.txt -->" are for Linux and left out, and those of a comment that opens
with the line "<!-- README.txt only:" and closes with the line "-->" are for Windows alone
(README.md does not show them). The zip's LICENSE is LICENSE.txt. The Markdown becomes
plain text for Notepad: headings underlined, tables as lists,
code indented, links and pictures reduced to their text, paragraphs wrapped at 78 columns,
file names with VERSION given the release's version, CRLF line ends, UTF-8 with a byte-order
mark.

usage: windows_readme.py README.md VERSION > README.txt"""
import re
import sys
import textwrap

# The sections of README.txt, in order; each must be marked in README.md.
SECTIONS = [
    'What morvick does',
    'Installing',
    'Trying the sample game',
    'Where the game is',
    'The window',
    'The command line',
    'Reading the databases back',
    'Where the databases go',
    'Licence',
]
WIDTH = 78
BEGIN = re.compile(r'^<!-- README\.txt: (.+?) -->$')
END = '<!-- /README.txt -->'
LINUX_BEGIN, LINUX_END = '<!-- not in README.txt -->', '<!-- /not in README.txt -->'
WINDOWS_BEGIN, WINDOWS_END = '<!-- README.txt only:', '-->'


def fail(message):
    print('windows_readme.py: ' + message, file=sys.stderr)
    sys.exit(1)


def marked_blocks(lines):
    """The marked blocks of README.md as (title, lines), in the order they stand, without the
    lines for Linux and with those for Windows alone."""
    blocks, title, inner = [], None, None
    for number, line in enumerate(lines, 1):
        if inner is not None:
            if line == inner:
                inner = None
            elif inner == WINDOWS_END:
                body.append(line)
            continue
        if line in (LINUX_BEGIN, WINDOWS_BEGIN):
            if title is None:
                fail('line %d: a part for one system stands outside a marked block' % number)
            inner = LINUX_END if line == LINUX_BEGIN else WINDOWS_END
            continue
        begin = BEGIN.match(line)
        if begin:
            if title is not None:
                fail('line %d: a marked block opens inside another' % number)
            title, body = begin.group(1), []
        elif line == END:
            if title is None:
                fail('line %d: a block closes that never opened' % number)
            blocks.append((title, body))
            title = None
        elif title is not None:
            body.append(line)
    if inner is not None:
        fail('a part for one system never closes')
    if title is not None:
        fail('the block "%s" never closes' % title)
    return blocks


def inline(text):
    """Markdown inline text as plain text."""
    text = re.sub(r'!\[([^]]*)\]\([^)]*\)', '', text)
    text = re.sub(r'\[([^]]*)\]\([^)]*\)', r'\1', text)
    return text.replace('`', '').strip()


def wrapped(text, first='', rest=''):
    return textwrap.wrap(inline(text), WIDTH, initial_indent=first, subsequent_indent=rest,
                         break_long_words=False, break_on_hyphens=False) or [first.rstrip()]


def table(rows):
    """A table: two short columns side by side, anything wider as a list of its first column
    with the other columns named under it."""
    cells = [[inline(c) for c in row.strip().strip('|').split('|')] for row in rows]
    header, body = cells[0], [r for r in cells[2:]]
    if len(header) == 2 and max(len(r[0]) for r in body) <= 12:
        width = max(len(r[0]) for r in body) + 2
        out = []
        for first, second in body:
            out += textwrap.wrap(second, WIDTH, initial_indent='  ' + first.ljust(width),
                                 subsequent_indent=' ' * (width + 2))
        return out
    out = []
    for row in body:
        out.append('  ' + row[0])
        for name, value in zip(header[1:], row[1:]):
            out += wrapped(name + ': ' + value, '      ', '        ')
    return out


def render(body):
    """The lines of one block as plain text."""
    out, paragraph, i = [], [], 0

    def flush():
        if paragraph:
            text = ' '.join(paragraph)
            bullet = text.startswith('- ')
            out.extend(wrapped(text[2:], '  - ', '    ') if bullet else wrapped(text))
            out.append('')
            paragraph.clear()

    while i < len(body):
        line = body[i]
        if line.startswith('```'):
            flush()
            i += 1
            while i < len(body) and not body[i].startswith('```'):
                out.append('    ' + body[i])
                i += 1
            out.append('')
        elif line.startswith('    ') and not paragraph:
            out.append(line)
            if i + 1 >= len(body) or not body[i + 1].startswith('    '):
                out.append('')
        elif line.startswith('|'):
            flush()
            rows = []
            while i < len(body) and body[i].startswith('|'):
                rows.append(body[i])
                i += 1
            out.extend(table(rows))
            out.append('')
            continue
        elif line.startswith('!['):
            flush()
        elif line.startswith('#'):
            flush()
            heading = inline(line.lstrip('#'))
            out += [heading, '-' * len(heading), '']
        elif not line.strip():
            flush()
        elif line.startswith('- '):
            flush()
            paragraph.append(line)
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    return out


def main():
    if len(sys.argv) != 3:
        fail('usage: windows_readme.py README.md VERSION > README.txt')
    with open(sys.argv[1], encoding='utf-8') as f:
        lines = f.read().splitlines()
    sections = {}
    for title, body in marked_blocks(lines):
        if title not in SECTIONS:
            fail('README.md marks a section "%s" that README.txt does not have' % title)
        sections.setdefault(title, []).extend(render(body))
    missing = [t for t in SECTIONS if t not in sections]
    if missing:
        fail('README.md marks no text for: ' + ', '.join(missing))
    version = sys.argv[2]
    title = 'morvick %s for Windows' % version
    out = [title, '=' * len(title), '']
    for name in SECTIONS:
        body = sections[name]
        while body and not body[-1]:
            body.pop()
        out += [name, '=' * len(name), ''] + body + ['']
    # Markdown that the rendering above does not know would reach Notepad as it stands.
    for line in out:
        if re.search(r'\]\(|```|^\s*\|.*\||^#|<!--', line):
            fail('Markdown left in README.txt: ' + line)
    # The release's files are named by its version, which README.md cannot know, and the
    # licence has the ending that Windows opens it by.
    out = [line.replace('-VERSION-', '-%s-' % version) for line in out]
    out = [re.sub(r'\bLICENSE\b(?!\.txt)', 'LICENSE.txt', line) for line in out]
    text = '\r\n'.join(line.rstrip() for line in out).rstrip('\r\n') + '\r\n'
    sys.stdout.buffer.write(b'\xef\xbb\xbf' + text.encode('utf-8'))


if __name__ == '__main__':
    main()
