"""Reads Exports.txt, the one table of Helvin.dll's exports.

generate_exports.py makes the module definition and the stub functions from
it, and check_helvin_dll.py checks a built library against it, so an ordinal
is written in exactly one place.
"""

from dataclasses import dataclass
from pathlib import Path

MODULE_NAME = "Helvin.dll"
ORDINAL_BASE = 1
ORDINAL_SLOTS = 300
CONVENTIONS = ("stdcall", "cdecl")
# Families of exports whose bodies are generated: one function per argument count.
STUB_PREFIX = "StubReturn"


@dataclass(frozen=True)
class Export:
    """One row: a function and the ordinals that all export it."""

    ordinals: tuple
    function: str
    args: int
    convention: str

    @property
    def is_stub(self):
        return self.function.startswith(STUB_PREFIX)

    @property
    def c_name(self):
        """The name of the C++ function; a stub family has one per argument count."""
        return f"{self.function}_{self.args}" if self.is_stub else self.function

    @property
    def popped_bytes(self):
        """What the function's ret pops: 4 bytes per argument under stdcall, none under cdecl."""
        return 4 * self.args if self.convention == "stdcall" else 0

    @property
    def linker_name(self):
        """The name the linker knows (stdcall names carry '@' and the bytes popped)."""
        if self.convention == "stdcall":
            return f"{self.c_name}@{self.popped_bytes}"
        return self.c_name

    @property
    def symbol(self):
        """The COFF symbol of a 32-bit x86 object: the linker name with a leading '_'."""
        return "_" + self.linker_name


def read_table(path):
    """The rows of the table at path; raises ValueError naming the line of any fault."""
    exports = []
    seen_ordinals = {}
    seen_functions = set()
    for number, line in enumerate(Path(path).read_text().splitlines(), start=1):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        where = f"{path}:{number}"
        fields = text.split()
        if len(fields) != 4:
            raise ValueError(f"{where}: expected ordinals, function, args, convention")
        ordinal_text, function, args_text, convention = fields
        try:
            ordinals = tuple(int(o) for o in ordinal_text.split(","))
            args = int(args_text)
        except ValueError:
            raise ValueError(f"{where}: ordinals and args must be decimal numbers") from None
        if convention not in CONVENTIONS:
            raise ValueError(f"{where}: convention must be one of {', '.join(CONVENTIONS)}")
        if convention == "cdecl" and args != 0:
            raise ValueError(f"{where}: a caller-cleaned export declares no arguments")
        if args < 0:
            raise ValueError(f"{where}: negative argument count")
        for ordinal in ordinals:
            if not ORDINAL_BASE <= ordinal < ORDINAL_BASE + ORDINAL_SLOTS:
                raise ValueError(f"{where}: ordinal {ordinal} outside {ORDINAL_BASE}..{ORDINAL_BASE + ORDINAL_SLOTS - 1}")
            if ordinal in seen_ordinals:
                raise ValueError(f"{where}: ordinal {ordinal} already given on line {seen_ordinals[ordinal]}")
            seen_ordinals[ordinal] = number
        export = Export(ordinals, function, args, convention)
        if export.c_name in seen_functions:
            raise ValueError(f"{where}: {export.c_name} has a row already; put all its ordinals on one row")
        seen_functions.add(export.c_name)
        exports.append(export)
    return exports
