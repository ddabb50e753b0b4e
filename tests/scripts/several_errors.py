"""Each error qvrlt-check reports after the first is the one qvrlt reports once the text of the errors
before it is blanked: spaces for its bytes, line feeds kept. Blanks the copies as the rules say, from
qvrlt's own places and the expansions qvrlt-check names, and compares error by error.

Usage: several_errors.py QVRLT QVRLT_CHECK (in an empty working directory)."""
import os
import re
import shutil
import subprocess
import sys

QVRLT, CHECK = sys.argv[1], sys.argv[2]

# Each fixture: its files; a.qvrl is checked.
FIXTURES = {
    "characters, expansions and definitions": {
        "a.qvrl": b"0000*vre@defs.qvrl*1111\n01x01010\n*a@nope.qvrl*\n(a)0*b@c*;*a@a.qvrl*\n(p(q);0 y\n",
        "defs.qvrl": b"(ver)0101;\n",
    },
    "a bad character in a body expanded three times": {
        "a.qvrl": b"(k)0x0;\n*k@*\n*k@*\nz*k@*",
    },
    "errors in a definition file": {
        "a.qvrl": b"*k@e*x*j@e*y*m@e*\n",
        "e": b"(k)0(;\n(j)1 \xc3\xa9;(m)\xff0;",
    },
    "a star before the at sign, then an unclosed expansion": {
        "a.qvrl": b"01*k*@d*1\n(a(b);x\n",
    },
    "an unclosed definition of the source ends the checking": {
        "a.qvrl": b"q\xe2\x82\xacq\n(k",
    },
    "unclosed identifier in a definition file, then more": {
        "a.qvrl": b"*k@f*\n%\n*k@g*\n",
        "f": b"# none\n(k",
        "g": b"(k)0\n",
    },
}

QVRLT_ERROR = re.compile(rb"^(?:Ln (\d+), col (\d+): )?(.*)\t\(Error Code: (\d+)\)\n", re.S)
CHECK_LINE = re.compile(r"^(.*?):(\d+):(\d+): (error|note|warning): (.*)$")
failures = 0
compared = 0


def fail(name, message):
    global failures
    failures += 1
    print(f"FAIL: {name}: {message}")


def check_errors(directory):
    """qvrlt-check's errors: (code, file, line, column, the place of the expansion's note or None)."""
    run = subprocess.run([CHECK, "-q", "--max-errors=0", "a.qvrl"], cwd=directory, capture_output=True)
    errors = []
    for text in run.stderr.decode("latin-1").splitlines():
        match = CHECK_LINE.match(text)
        if not match:
            continue
        file, line, column, severity, message = match.groups()
        if severity == "error":
            code = int(re.search(r"\[(\d+)\]$", message).group(1))
            errors.append([code, file, int(line), int(column), None])
        elif severity == "note" and "in the expansion" in message and errors:
            errors[-1][4] = (int(line), int(column))
    return errors


def qvrlt_error(directory):
    """qvrlt's error on the copies: (code, line, column), line 0 without a place; None without one."""
    run = subprocess.run([QVRLT, "a.qvrl", "-o", "/dev/null"], cwd=directory, capture_output=True)
    match = QVRLT_ERROR.match(run.stdout)
    if not match:
        return None
    line, column, _, code = match.groups()
    return int(code), int(line or 0), int(column or 0)


def offset(text, line, column):
    at = 0
    for _ in range(line - 1):
        at = text.index(b"\n", at) + 1
    return at + column - 1


def blank(text, start, end):
    return text[:start] + bytes(b"\n"[0] if c == 10 else 32 for c in text[start:end]) + text[end:]


def blank_character(text, at):
    lead = text[at]
    length = 4 if lead >= 0xF0 else 3 if lead >= 0xE0 else 2 if lead >= 0xC0 else 1
    end = at + 1
    while end < len(text) and end - at < length and 0x80 <= text[end] < 0xC0:
        end += 1
    return blank(text, at, end)


def blank_expansion(text, at):
    closing = text.find(b"*", at + 1)
    return blank(text, at, len(text) if closing < 0 else closing + 1)


def compare(name, files):
    copies = os.path.join(os.getcwd(), "copies")
    shutil.rmtree(copies, ignore_errors=True)
    os.mkdir(copies)
    for file, text in files.items():
        with open(os.path.join(copies, file), "wb") as out:
            out.write(text)
    reported = check_errors(copies)
    if len(reported) < 2:
        fail(name, f"a fixture of several errors, but qvrlt-check reports {reported}")
    global compared
    for step, (code, file, line, column, expansion) in enumerate(reported):
        compared += 1
        expected = qvrlt_error(copies)
        if expected is None:
            fail(name, f"error {step + 1}: qvrlt-check reports {code} at {file}:{line}:{column}, qvrlt none")
            return
        wanted_code, wanted_line, wanted_column = expected
        source = open(os.path.join(copies, "a.qvrl"), "rb").read()
        if code == 306:
            # At the expansion, which stands in the source, where qvrlt points into the file searched.
            right = file == "a.qvrl" and source[offset(source, line, column)] == ord("*")
        else:
            right = (wanted_line, wanted_column) == (line, column)
        if code != wanted_code or not right:
            fail(name, f"error {step + 1}: qvrlt-check {code} at {file}:{line}:{column}, "
                 f"qvrlt {wanted_code} at {wanted_line}:{wanted_column}")
            return
        path = os.path.join(copies, file)
        text = open(path, "rb").read()
        if code == 200:
            text = blank_character(text, offset(text, line, column))
        elif code == 302 and expansion is None:
            text = blank(text, offset(text, line, column), offset(text, line, column) + 1)
        elif code in (301, 302, 307, 308) and expansion is not None:
            path, text = os.path.join(copies, "a.qvrl"), blank_expansion(source, offset(source, *expansion))
        elif code in (304, 305, 306):
            text = blank_expansion(text, offset(text, line, column))
        else:
            if step + 1 != len(reported):
                fail(name, f"qvrlt-check goes on after error {code}, which ends the checking")
            return
        with open(path, "wb") as out:
            out.write(text)
    if qvrlt_error(copies) is not None:
        fail(name, f"qvrlt reports {qvrlt_error(copies)} after the errors qvrlt-check reports")


for fixture, fixture_files in FIXTURES.items():
    compare(fixture, fixture_files)
if failures:
    print(f"{failures} failures")
    sys.exit(1)
print(f"{compared} errors of {len(FIXTURES)} sources: each is qvrlt's on the copies blanked before it")
