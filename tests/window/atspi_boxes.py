#!/usr/bin/python3
# The text boxes of the real window as a screen reader reads them over AT-SPI: their names,
# text, character count, caret and selection, and the events that typing and moving the caret
# send. Run by atspi.sh inside a session bus of its own, with the window already up.
#   atspi_boxes.py SCENARIO [ARG...]
import sys

import pyatspi
from atspi_reader import TextState, Recorder, application, check, click, find, kinds, run, xdotool

INPUT, OUTPUT = "bemenet", "eredm\u00e9ny"


def caret_moves(events):
    return [e[2] for e in events if e[0] == "object:text-caret-moved"]


def events_text(events):
    """The events, with the text of each cut short."""
    return [(e[0].split(":", 1)[1], e[2], e[3], str(e[4])[:20]) for e in events]


def inserted(events):
    return [e[4] for e in events if e[0] == "object:text-changed:insert"]


def typing_and_caret(box, name, recorder, start):
    """Types "abc" at the caret `start` of a focused box, takes the "c" back with Backspace
    and types it again, then presses Left and Shift+Home."""
    xdotool("type", "--delay", "30", "abc")
    events = recorder.take(name, lambda e: caret_moves(e)[-1:] == [start + 3])
    state = TextState(box)
    check(state.caret == start + 3, f"{name}: caret {state.caret} after typing, not {start + 3}")
    check(inserted(events) == ["a", "b", "c"], f"{name}: text-changed events {events}")
    check(caret_moves(events) == [start + 1, start + 2, start + 3],
          f"{name}: caret-moved events {events}")
    print(f"{name}: typed abc: {state}; events {kinds(events)}")

    xdotool("key", "BackSpace")
    events = recorder.take(name, lambda e: caret_moves(e) == [start + 2])
    removed = [e for e in events if e[0] == "object:text-changed:delete"]
    check([(e[2], e[3]) for e in removed] == [(start + 2, 1)] and
          caret_moves(events) == [start + 2], f"{name}: Backspace sent {events}")
    xdotool("type", "c")
    recorder.take(name, lambda e: caret_moves(e) == [start + 3])

    xdotool("key", "Left")
    events = recorder.take(name, lambda e: caret_moves(e) == [start + 2])
    check(caret_moves(events) == [start + 2], f"{name}: Left sent {events}")
    xdotool("key", "shift+Home")
    events = recorder.take(name, lambda e: "object:text-selection-changed" in kinds(e))
    state = TextState(box)
    check("object:text-selection-changed" in kinds(events), f"{name}: Shift+Home sent {events}")
    check(len(state.selections) == 1 and state.selections[0][1] == start + 2,
          f"{name}: selection {state.selections} after Shift+Home")
    print(f"{name}: Left, Shift+Home: {state}; events {kinds(events)}")
    return state


def review(box, name, offset):
    """The character at `offset` as a review cursor finds it: its box on the screen inside the
    text box, and the offset at that box's middle."""
    text = box.queryText()
    x, y, width, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
    area = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(width > 0 and height > 0, f"{name}: character {offset} has extents {width}x{height}")
    check(area.x <= x and x + width <= area.x + area.width and area.y <= y and
          y + height <= area.y + area.height,
          f"{name}: character {offset} at {x},{y} lies outside the box at {area.x},{area.y}")
    back = text.getOffsetAtPoint(x + width // 2, y + height // 2, pyatspi.DESKTOP_COORDS)
    check(back == offset, f"{name}: the middle of character {offset} is offset {back}")
    _, word_start, word_end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_WORD_START)
    line, line_start, line_end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(line_start <= offset < line_end and len(line) == line_end - line_start,
          f"{name}: the line at {offset} is {line_start}-{line_end} {line!r}")
    print(f"{name}: character {offset} at {x},{y} {width}x{height}, word {word_start}-{word_end}, "
          f"line {line_start}-{line_end}")


def plain():
    app = application()
    box, out = find(app, INPUT, "text"), find(app, OUTPUT, "text")
    recorder = Recorder()
    check(TextState(out).count == 0, "the output box is not empty")
    click(box)
    recorder.take(INPUT)
    state = typing_and_caret(box, INPUT, recorder, 0)
    check(state.count == 3 and state.head == "abc", f"{INPUT}: {state}")
    check(state.selections == [(0, 2)], f"{INPUT}: selection {state.selections}")
    review(box, INPUT, 1)
    recorder.close()


def large_output():
    """The output box after "bináris" of the 1,700 characters the input box opened with."""
    app = application()
    box, out = find(app, INPUT, "text"), find(app, OUTPUT, "text")
    check(TextState(box).count == 1700, f"{INPUT}: {TextState(box)}")
    recorder = Recorder()
    click(find(app, "bináris", "push button"), 10, 10)
    events = recorder.take(OUTPUT, lambda e: inserted(e))
    state = TextState(out)
    print(f"{OUTPUT}: after bináris: {state}; events {kinds(events)}")
    check(state.count == 13600 and state.caret == 0, f"{OUTPUT}: {state}")
    check(set(state.head + state.tail) <= {"0", "1"}, f"{OUTPUT}: not binary code: {state.head!r}")
    review(out, OUTPUT, 0)
    edit_at_end(out, OUTPUT, recorder, 13600)

    # A short input makes the output a plain box again: the large text goes, the short comes.
    click(box)
    xdotool("key", "ctrl+a")
    xdotool("type", "ab")
    recorder.take(INPUT, lambda e: caret_moves(e)[-1:] == [2])
    click(find(app, "bin\u00e1ris", "push button"), 10, 10)
    events = recorder.take(OUTPUT, lambda e: inserted(e))
    state = TextState(out)
    print(f"{OUTPUT}: after bin\u00e1ris of ab: {state}; events {events_text(events)}")
    deleted = [(e[2], e[3]) for e in events if e[0] == "object:text-changed:delete"]
    check(state.count == 16 and state.head == "0110000101100010", f"{OUTPUT}: {state}")
    check((0, 13603) in deleted and inserted(events)[-1:] == ["0110000101100010"],
          f"{OUTPUT}: leaving the large view sent {events_text(events)}")


def large_input():
    """The input box that opened a file of 1 MiB."""
    app = application()
    box = find(app, INPUT, "text")
    state = TextState(box)
    print(f"{INPUT}: opened 1 MiB: {state}")
    check(state.count == 1 << 20 and state.caret == 0, f"{INPUT}: {state}")
    check(state.head == prose(64), f"{INPUT}: starts {state.head!r}")
    recorder = Recorder()
    edit_at_end(box, INPUT, recorder, 1 << 20)


def edit_at_end(box, name, recorder, size):
    click(box)
    review(box, name, box.queryText().caretOffset)
    recorder.take(name)
    xdotool("key", "ctrl+End")
    events = recorder.take(name, caret_moves)
    check(caret_moves(events) == [size], f"{name}: Ctrl+End sent {events}")
    print(f"{name}: Ctrl+End: {TextState(box)}; events {kinds(events)}")
    state = typing_and_caret(box, name, recorder, size)
    check(state.count == size + 3 and state.tail.endswith("abc"), f"{name}: {state}")
    review(box, name, size + 1)


# Hungarian prose in paragraphs, every character in code page 1250.
PARAGRAPHS = (
    "A titkos üzenetet a két barát egy régi füzetben hagyta, "
    "a könyvtár hátsó polcán. Talán Tamás, Vilma vagy "
    "Ádám találja meg először; ők tudják, hogy a "
    "számok mögött betűk rejtőznek.",
    "Árvíztűrő tükörfúrógép: ezt a "
    "mondatot minden magyar gépelő ismeri. A kódolás után a "
    "szöveg nyolcszor olyan hosszú lesz, de semmi sem vész el belőle.",
    "Este a vonat késett, így a levél csak másnap érkezett meg. "
    "Senki sem sejtette, mi áll benne – kivéve azt, aki írta.",
)


def prose(size):
    text = ""
    while len(text) < size:
        for paragraph in PARAGRAPHS:
            text += paragraph + "\n"
    return text[:size]


def make(kind, path):
    size = {"prose": 1700, "mebibyte": 1 << 20}[kind]
    with open(path, "wb") as f:
        f.write(prose(size).encode("cp1250"))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(*sys.argv[2:])
    else:
        run({"plain": plain, "large-output": large_output, "large-input": large_input})
