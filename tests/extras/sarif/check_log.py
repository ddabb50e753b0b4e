"""check_log.py SCHEMA LOG WANT [STDIN]: LOG is valid under the SARIF SCHEMA, its URIs are RFC 3986 references that
name the files checked, each region's byteOffset and code point column agree with the file's bytes, and
its results are those of WANT, one per line: RULE|FILE|LINE|COLUMN|BYTE_OFFSET|RELATED, FILE being the URI
as written or "stdin", then notification|FILE for each FILE that could not be read. STDIN holds what
standard input held. Prints what is wrong and exits 1."""
import json
import re
import sys
import urllib.parse
import urllib.request

import jsonschema

# RFC 3986's grammar for the URIs a log holds: no IP literals, no empty authority tricks.
UNRESERVED = r"A-Za-z0-9\-._~"
SUB_DELIMS = r"!$&'()*+,;="
PCT = r"%[0-9A-Fa-f]{2}"
PCHAR = rf"(?:[{UNRESERVED}{SUB_DELIMS}:@]|{PCT})"
SEGMENT = rf"{PCHAR}*"
SEGMENT_NZ_NC = rf"(?:[{UNRESERVED}{SUB_DELIMS}@]|{PCT})+"
TAIL = rf"(?:\?(?:{PCHAR}|[/?])*)?(?:#(?:{PCHAR}|[/?])*)?"
AUTHORITY = rf"(?:[{UNRESERVED}{SUB_DELIMS}:@]|{PCT})*"
PATH_ABSOLUTE = rf"/(?:{PCHAR}+(?:/{SEGMENT})*)?"
HIER = rf"(?://{AUTHORITY}(?:/{SEGMENT})*|{PATH_ABSOLUTE}|{PCHAR}+(?:/{SEGMENT})*|)"
URI = re.compile(rf"[A-Za-z][A-Za-z0-9+\-.]*:{HIER}{TAIL}")
RELATIVE = re.compile(rf"(?://{AUTHORITY}(?:/{SEGMENT})*|{PATH_ABSOLUTE}|{SEGMENT_NZ_NC}(?:/{SEGMENT})*|){TAIL}")

formats = jsonschema.FormatChecker(formats=())
formats.checks("uri")(lambda value: not isinstance(value, str) or URI.fullmatch(value) is not None)
formats.checks("uri-reference")(
    lambda value: not isinstance(value, str) or URI.fullmatch(value) or RELATIVE.fullmatch(value) is not None)

problems = []


def path_of(location, bases):
    """The file an artifactLocation names, resolved as a SARIF reader does; None for an artifact without URI."""
    if "uri" not in location:
        return None
    uri = location["uri"]
    if "uriBaseId" in location:
        uri = urllib.parse.urljoin(bases[location["uriBaseId"]]["uri"], uri)
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file":
        problems.append(f"{location['uri']} does not resolve to a file URI but to {uri}")
        return None
    return urllib.parse.unquote_to_bytes(parts.path)


def check_region(location, bases, stdin):
    region = location.get("region")
    if region is None or "byteOffset" not in region:
        return
    path = path_of(location["artifactLocation"], bases)
    if path is None and "uri" in location["artifactLocation"]:
        return
    data = stdin if path is None else open(path, "rb").read()
    offset = region["byteOffset"]
    line_start = data.rfind(b"\n", 0, offset) + 1
    before = data[line_start:offset].decode("utf-8", errors="replace")
    line = data.count(b"\n", 0, offset) + 1
    if (line, len(before) + 1) != (region["startLine"], region["startColumn"]):
        problems.append(f"byte {offset} of {path or 'stdin'} is at {line}:{len(before) + 1}, "
                        f"not {region['startLine']}:{region['startColumn']}")


def summary(result):
    location = result["locations"][0]["physicalLocation"]
    artifact = location["artifactLocation"]
    region = location.get("region", {})
    return "|".join(str(field) for field in (result["ruleId"], artifact.get("uri", "stdin"),
                                             region.get("startLine", ""), region.get("startColumn", ""),
                                             region.get("byteOffset", ""), len(result.get("relatedLocations", []))))


def main():
    schema = json.load(open(sys.argv[1]))
    log = json.load(open(sys.argv[2]))
    want = [line for line in open(sys.argv[3]).read().splitlines() if line]
    stdin = open(sys.argv[4], "rb").read() if len(sys.argv) > 4 else b""
    for error in jsonschema.Draft4Validator(schema, format_checker=formats).iter_errors(log):
        problems.append(f"schema: {error.message} at {'/'.join(map(str, error.absolute_path))}")
    run = log["runs"][0]
    bases = run.get("originalUriBaseIds", {})
    for result in run.get("results", []):
        places = [result["locations"][0]["physicalLocation"]]
        places += [related["physicalLocation"] for related in result.get("relatedLocations", [])]
        for place in places:
            try:
                check_region(place, bases, stdin)
            except OSError as error:
                problems.append(f"{place['artifactLocation'].get('uri')}: {error}")
    got = [summary(result) for result in run.get("results", [])]
    invocation = run["invocations"][0]
    notifications = invocation.get("toolExecutionNotifications", [])
    got += ["notification|" + notification["locations"][0]["physicalLocation"]["artifactLocation"].get("uri", "stdin")
            for notification in notifications]
    if notifications and invocation["executionSuccessful"] is not False:
        problems.append("a FILE could not be read, yet the run is successful")
    if got != want:
        problems.append("results differ:\n  want " + "\n       ".join(want) + "\n  got  " + "\n       ".join(got))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


sys.exit(main())
