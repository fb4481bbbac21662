#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so that the page says
what the program says and cannot fall behind it.

    make_manpage.py --program PATH --page PAGE --date YYYY-MM-DD --output NAME.1.gz

The program's --help gives the synopsis, the description, the options and
the exit status; with --commands, each command named in the help's
"Commands:" list adds its own --help as a subsection of COMMANDS. --version
gives the page's source line. PAGE adds what --help leaves out: its first
line is the one-line summary of NAME, then sections, each headed by a line of
capitals (FILES, EXAMPLES, SEE ALSO, ...); one named like a generated section
(DESCRIPTION, EXIT STATUS) is appended to it.

Both texts are read the way they are written: paragraphs between blank lines;
"Usage:" lines; a "Title:" line over a list of "  TERM  text" items (text
continued on lines indented further); "Exit status: N what, N what, ...";
indented lines without such items are commands, shown as they stand.
"""

import argparse
import datetime
import gzip
import re
import subprocess
import sys


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit("%s %s failed (%d): %s" % (program, " ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


def paragraphs(text):
    block = []
    for line in text.replace("\t", "  ").splitlines():
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


ITEM = re.compile(r"^ {1,4}(\S.*?)(?: {2,}(\S.*))?$")


def list_items(lines):
    """The items of "  TERM  text" lines, or None when the lines are not such a list."""
    items = []
    indent = None
    for line in lines:
        lead = len(line) - len(line.lstrip())
        if items and indent is not None and lead > indent:
            items[-1][1].append(line.strip())
            continue
        match = ITEM.match(line)
        if not match or (indent is not None and lead != indent):
            return None
        indent = lead
        items.append((match.group(1), [match.group(2)] if match.group(2) else []))
    # A list has at least one item with its text beside or below its term.
    if not items or not any(text for _, text in items):
        return None
    return [(term, " ".join(text)) for term, text in items]


def exit_codes(text):
    """[(code, meaning)] of "N meaning, N meaning, ...", or None."""
    text = " ".join(text.split()).rstrip(".")
    parts = re.split(r", (?=\d+ )", text)
    codes = []
    for part in parts:
        match = re.match(r"(\d+) (.+)$", part)
        if not match:
            return None
        codes.append((match.group(1), match.group(2)))
    return codes


# Roff.


def escape(text):
    text = text.replace("\\", "\\e")
    # Options and command names keep their plain hyphen-minus in every viewer.
    text = re.sub(r"(?<![\w.])-{1,2}[A-Za-z][\w-]*", lambda m: m.group(0).replace("-", "\\-"), text)
    text = re.sub(r"\b(?:vektora-cli|export-wav)\b", lambda m: m.group(0).replace("-", "\\-"), text)
    return text


def line(text):
    text = escape(text)
    # References to manual pages: "vektora-cli(1)".
    text = re.sub(r"\b(vektora(?:\\-cli)?)\((\d)\)", r"\\fB\1\\fR(\2)", text)
    return "\\&" + text if text[:1] in (".", "'") else text


def styled(term, bold="first"):
    """A term or a synopsis: options in bold, placeholders (FILE, OUT.vsmp3) in
    italics, and the program's and commands' names in bold: the first word
    (bold="first"), every other word (bold="all") or none (bold="none")."""
    out = []
    for i, token in enumerate(re.split(r"(\s+)", term)):
        if not token or token.isspace():
            out.append(token)
            continue
        lead, core, tail = re.match(r"^([\[\"(]*)(.*?)([\])\",.|]*)$", token).groups()
        if core.endswith("..."):
            core, tail = core[:-3], "..." + tail
        if core.startswith("-") or (bold == "first" and i == 0) or (bold == "all" and re.match(r"^[a-z]", core)):
            core = "\\fB" + escape(core) + "\\fR"
        elif re.match(r"^[A-Z][A-Z0-9_]+(\.[a-z0-9]+)?$", core):
            core = "\\fI" + escape(core) + "\\fR"
        else:
            core = escape(core)
        out.append(escape(lead) + core + escape(tail))
    text = "".join(out)
    return "\\&" + text if text[:1] in (".", "'") else text


class Page:
    def __init__(self):
        self.sections = {}  # name -> roff lines
        self.order = []

    def add(self, section, lines):
        if section not in self.sections:
            self.sections[section] = []
            self.order.append(section)
        self.sections[section].extend(lines)


def render_block(block, usage):
    """Roff of one paragraph of a help text; usage lines go to the list `usage`."""
    first = block[0]
    if first.startswith("Usage: "):
        usage.append(first[len("Usage: ") :].strip())
        rest = block[1:]
        while rest and rest[0].lstrip().startswith(("or: ", usage[-1].split()[0] + " ")):
            usage.append(rest[0].strip().removeprefix("or: ").strip())
            rest = rest[1:]
        return render_block(rest, usage) if rest else []
    if first.startswith("Exit status:"):
        codes = exit_codes(" ".join([first[len("Exit status:") :]] + block[1:]))
        if codes:
            out = [".PP", "Exit status:"]
            for code, meaning in codes:
                out += [".TP", ".B " + code, line(meaning)]
            return out
    title = re.match(r"^([A-Z][\w ]*):$", first)
    items = list_items(block[1:] if title else block)
    if items:
        out = [".PP", line(first)] if title else []
        for term, text in items:
            out += [".TP", styled(term), line(text) if text else ""]
        return [x for x in out if x != ""]
    if first.startswith(" "):
        return [".PP", ".RS 4", ".EX"] + [line(x.strip()) for x in block] + [".EE", ".RE"]
    return [".PP", line(" ".join(x.strip() for x in block))]


def add_help(page, text, section, usage):
    for block in paragraphs(text):
        if block[0].startswith("Exit status:") and section == "DESCRIPTION":
            codes = exit_codes(" ".join([block[0][len("Exit status:") :]] + block[1:]))
            out = []
            for code, meaning in codes or []:
                out += [".TP", ".B " + code, line(meaning)]
            page.add("EXIT STATUS", out or render_block(block, usage))
            continue
        if block[0] == "Options:" and section == "DESCRIPTION":
            page.add("OPTIONS", render_block(block, usage)[2:])  # without its title
            continue
        page.add(section, render_block(block, usage))


def read_page(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    summary = lines[0].strip()
    sections = []
    for raw in lines[1:]:
        if re.match(r"^[A-Z][A-Z ]+$", raw):
            sections.append((raw, []))
        elif sections:
            sections[-1][1].append(raw)
        elif raw.strip():
            sys.exit("%s: text before the first section heading: %s" % (path, raw))
    return summary, [(name, "\n".join(body)) for name, body in sections]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--date", required=True, help="the release date, YYYY-MM-DD")
    parser.add_argument("--commands", action="store_true", help="a subsection per command of the help's list")
    parser.add_argument("--output", required=True, help="NAME.SECTION.gz, written compressed")
    args = parser.parse_args()

    name, section = re.match(r"^(?:.*/)?([^/]+)\.(\d)\.gz$", args.output).groups()
    version = run(args.program, "--version").strip()
    summary, extra = read_page(args.page)
    help_text = run(args.program, "--help")

    page = Page()
    usage = []
    add_help(page, help_text, "DESCRIPTION", usage)
    if args.commands:
        listed = re.search(r"^Commands:\n((?:  .*\n|\n(?=  ))+)", help_text, re.M)
        if not listed:
            sys.exit("%s --help lists no commands" % args.program)
        commands = [term.split()[0] for term, _ in list_items(listed.group(1).splitlines()) or []]
        for command in commands:
            command_usage = []
            lines = []
            for block in paragraphs(run(args.program, command, "--help")):
                lines += render_block(block, command_usage)
            if not command_usage:
                sys.exit("%s %s --help has no Usage line" % (args.program, command))
            usage += command_usage
            heading = command_usage[0].split(None, 1)[1]  # without the program's name
            page.add("COMMANDS", [".SS", styled(heading, bold="all")] + lines)
    for title, body in extra:
        page.add(title, [x for block in paragraphs(body) for x in render_block(block, usage)])

    date = datetime.date.fromisoformat(args.date).strftime("%B %Y")
    out = [
        '.TH "%s" "%s" "%s" "%s" "User Commands"' % (name.upper(), section, date, version),
        ".\\\" Made by make_manpage.py from the program's --help and %s." % args.page.rsplit("/", 1)[-1],
        # No hyphenation (an option cut at a line end reads as two words),
        # also after examples, whose end restores the mode HY holds; lines
        # filled from the left.
        ".nr HY 0",
        ".nh",
        ".ad l",
        ".SH NAME",
        escape(name) + " \\- " + escape(summary),
        ".SH SYNOPSIS",
    ]
    for i, entry in enumerate(usage):
        if i:
            out.append(".br")
        out.append(styled(entry, bold="all"))
    for title in ["DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS"] + page.order:
        if title in page.sections:
            out += ['.SH "%s"' % title] + page.sections.pop(title)
    data = ("\n".join(out) + "\n").encode("utf-8")
    # Maximum compression, and no name or time stamp in the header, so that
    # the same page makes the same bytes.
    with open(args.output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
        f.write(data)


if __name__ == "__main__":
    main()
