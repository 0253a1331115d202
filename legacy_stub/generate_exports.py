#!/usr/bin/env python3
"""Makes Helvin.dll's module definition and its stub functions from Exports.txt.

Usage: generate_exports.py TABLE DEF_OUT STUBS_OUT

The module definition exports every ordinal without a name; ordinals of one
row export one symbol, so they share one address. The stub source defines one
function per stub row, returning what its family in Stubs.h returns.
"""

import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder clean
import exports_table  # noqa: E402  (beside this script)

HEADER = "Generated from Exports.txt by generate_exports.py: do not edit."


def module_definition(exports):
    lines = [f"; {HEADER}", f'LIBRARY "{exports_table.MODULE_NAME}"', "EXPORTS"]
    entries = sorted((ordinal, export) for export in exports for ordinal in export.ordinals)
    # The linker wants a distinct export name per entry even though NONAME
    # keeps it out of the library, so each gets one made from its ordinal.
    for ordinal, export in entries:
        lines.append(f"  Ordinal{ordinal} = {export.linker_name} @{ordinal} NONAME")
    return "\n".join(lines) + "\n"


def stub_source(exports):
    lines = [
        f"// {HEADER}",
        "// One function per stub row; every ordinal of the row exports it.",
        "",
        "#include <cstdint>",
        "",
        '#include "legacy_stub/Stubs.h"',
        "",
        'extern "C" {',
    ]
    for export in (e for e in exports if e.is_stub):
        convention = "HELVIN_STDCALL" if export.convention == "stdcall" else "HELVIN_CDECL"
        parameters = ", ".join(["std::uint32_t"] * export.args)
        family = f"helvin::{export.function}"
        lines.append(
            f"decltype({family}()) {convention} {export.c_name}({parameters}) {{ return {family}(); }}"
        )
    lines.append('}  // extern "C"')
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    path = Path(path)
    if path.exists() and path.read_text() == text:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        exports = exports_table.read_table(argv[1])
    except (OSError, ValueError) as error:
        print(f"generate_exports.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(argv[2], module_definition(exports))
    write_if_changed(argv[3], stub_source(exports))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
