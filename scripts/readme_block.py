"""The generated blocks of the project's documents: the text between a
begin and an end marker, replaced by a script's tables."""


def replace_block(path, begin_marker, end_marker, text):
    """Replaces what lies between the markers in the file at `path` with `text` (a line break after the begin
    marker and before the end marker). Exits with a message naming the file when it has no such markers."""
    with open(path, encoding="utf-8") as f:
        content = f.read()
    begin, end = content.find(begin_marker), content.find(end_marker)
    if begin < 0 or end < begin:
        raise SystemExit("%s: no markers %s ... %s" % (path, begin_marker, end_marker))
    content = content[:begin + len(begin_marker)] + "\n" + text + "\n" + content[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
