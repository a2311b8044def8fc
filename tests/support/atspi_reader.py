# Reads the real window the way a screen reader does: over AT-SPI, through pyatspi, on the
# session bus the test runs in. Imported by the scenarios in tests/window/atspi_*.py.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

EVENTS = (
    "object:text-caret-moved",
    "object:text-changed",
    "object:text-selection-changed",
)


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def pump(seconds):
    """Lets the bus deliver what it holds for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def application(name="skalmo_prj", seconds=20):
    desktop = pyatspi.Registry.getDesktop(0)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == name:
                return child
        time.sleep(0.2)
    raise Failure(f"no application {name} on the accessibility bus")


def find(root, name, role=None):
    def matches(node):
        return node.name == name and (role is None or node.getRoleName() == role)

    found = pyatspi.findDescendant(root, matches)
    check(found is not None, f"no accessible object named {name!r}")
    return found


class TextState:
    """What a screen reader reads of a text box at one moment."""

    def __init__(self, box, sample=64):
        text = box.queryText()
        self.count = text.characterCount
        self.caret = text.caretOffset
        self.selections = [tuple(text.getSelection(i)) for i in range(text.getNSelections())]
        self.head = text.getText(0, min(self.count, sample))
        self.tail = text.getText(max(0, self.count - sample), self.count)

    def __str__(self):
        return (
            f"characters {self.count}, caret {self.caret}, selections {self.selections}, "
            f"starts {self.head[:16]!r}"
        )


class Recorder:
    """Records the text events the boxes send, by the name of the box that sent them."""

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self._add, *EVENTS)
        # The toolkit learns of a new listener from the registry: give it a moment.
        pump(0.5)

    def _add(self, event):
        self.events.append(
            (event.type, event.source.name if event.source else "", event.detail1, event.detail2,
             event.any_data)
        )

    def take(self, box_name, until=None, seconds=10):
        """The events of `box_name` since the last take: once `until(events)` holds (or after
        half a second without one), and a moment more for any that follow; at most `seconds`.
        """
        end = time.monotonic() + (seconds if until else 0.5)
        while time.monotonic() < end:
            pump(0.05)
            if until and until([e for e in self.events if e[1] == box_name]):
                break
        pump(0.3)
        mine = [e for e in self.events if e[1] == box_name]
        self.events.clear()
        return mine

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._add, *EVENTS)


def kinds(events):
    return [e[0] for e in events]


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def click(node, dx=20, dy=20):
    """A left click inside `node`, `dx`, `dy` from its top left corner on the screen."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", str(extents.x + dx), str(extents.y + dy), "click", "1")


def run(scenarios):
    """Runs the scenario named on the command line; a failure ends with status 1."""
    name = sys.argv[1]
    try:
        scenarios[name](*sys.argv[2:])
    except Failure as failure:
        print(f"atspi {name}: {failure}", file=sys.stderr)
        sys.exit(1)
