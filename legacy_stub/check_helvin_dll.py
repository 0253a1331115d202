#!/usr/bin/env python3
"""Checks a built Helvin.dll against Exports.txt.

Usage: check_helvin_dll.py CHECK TABLE DLL OBJDUMP

CHECK is one of:
  exports      module name, ordinal base, 300 slots, exactly the table's
               ordinals filled, no names, one address per row and a distinct
               address for every row
  imports      GdiplusStartup and GdiplusShutdown from gdiplus.dll, and no
               DLL of the compiler's runtime
  version      the version resource reads 1.2.3.0
  disassembly  each export is the table's function and returns with the
               table's convention (ret 4 x n, or a plain ret), and the entry
               point accepts every notification

The export table and resources are read with pefile, the code with the
mingw-w64 objdump. Exits 0 when the check passes, 1 when it fails, and 77
(skipped) when python3-pefile is missing.
"""

import re
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source folder clean
import exports_table  # noqa: E402  (beside this script)

try:
    import pefile
except ImportError:
    print("python3-pefile is not installed (scripts/install-deps.sh installs it): Helvin.dll not checked")
    sys.exit(77)

EXPECTED_VERSION = (1, 2, 3, 0)
IMAGE_FILE_MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
VFT_DLL = 2


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def export_addresses(pe):
    """Ordinal -> RVA for every filled slot of the export address table, read directly."""
    directory = pe.DIRECTORY_ENTRY_EXPORT.struct
    filled = {}
    for index in range(directory.NumberOfFunctions):
        rva = pe.get_dword_at_rva(directory.AddressOfFunctions + 4 * index)
        if rva:
            filled[directory.Base + index] = rva
    return filled


def check_exports(pe, exports):
    expect(pe.FILE_HEADER.Machine == IMAGE_FILE_MACHINE_I386, "not a 32-bit x86 image")
    expect(pe.OPTIONAL_HEADER.Magic == PE32_MAGIC, "not a PE32 image")
    expect(pe.is_dll(), "not a DLL")
    expect(hasattr(pe, "DIRECTORY_ENTRY_EXPORT"), "no export directory")
    directory = pe.DIRECTORY_ENTRY_EXPORT.struct
    name = pe.get_string_at_rva(directory.Name).decode("ascii", "replace")
    expect(name == exports_table.MODULE_NAME, f"module name is {name!r}")
    expect(directory.Base == exports_table.ORDINAL_BASE, f"ordinal base is {directory.Base}")
    expect(directory.NumberOfFunctions == exports_table.ORDINAL_SLOTS,
           f"{directory.NumberOfFunctions} ordinal slots")
    expect(directory.NumberOfNames == 0, f"{directory.NumberOfNames} exported names")

    filled = export_addresses(pe)
    wanted = {ordinal for export in exports for ordinal in export.ordinals}
    expect(len(wanted) == 90, f"the table lists {len(wanted)} ordinals")
    expect(set(filled) == wanted,
           f"missing ordinals {sorted(wanted - set(filled))}, unexpected {sorted(set(filled) - wanted)}")

    row_of_address = {}
    for export in exports:
        addresses = {filled[ordinal] for ordinal in export.ordinals}
        expect(len(addresses) == 1, f"ordinals {export.ordinals} of {export.c_name} do not share one address")
        address = addresses.pop()
        other = row_of_address.setdefault(address, export)
        expect(other is export, f"{export.c_name} and {other.c_name} share one address")


def check_imports(pe):
    expect(hasattr(pe, "DIRECTORY_ENTRY_IMPORT"), "no import directory")
    imports = {
        entry.dll.decode("ascii").lower(): {i.name.decode("ascii") for i in entry.imports if i.name}
        for entry in pe.DIRECTORY_ENTRY_IMPORT
    }
    gdiplus = imports.get("gdiplus.dll", set())
    expect({"GdiplusStartup", "GdiplusShutdown"} <= gdiplus, f"gdiplus.dll imports are {sorted(gdiplus)}")
    runtime = sorted(dll for dll in imports if dll.startswith("lib"))
    expect(not runtime, f"needs the compiler's runtime DLLs {runtime}")


def check_version(pe):
    expect(hasattr(pe, "VS_FIXEDFILEINFO"), "no version resource")
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch, build = EXPECTED_VERSION
    expect(fixed.Signature == 0xFEEF04BD, "bad fixed version signature")
    for field in ("File", "Product"):
        ms, ls = getattr(fixed, f"{field}VersionMS"), getattr(fixed, f"{field}VersionLS")
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        expect(got == EXPECTED_VERSION, f"{field.lower()} version is {got}")
    expect(fixed.FileType == VFT_DLL, f"file type is {fixed.FileType}")
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    text = f"{major}.{minor}.{patch}.{build}"
    expect(strings.get("FileVersion") == text, f"FileVersion string is {strings.get('FileVersion')!r}")
    expect(strings.get("OriginalFilename") == exports_table.MODULE_NAME,
           f"OriginalFilename is {strings.get('OriginalFilename')!r}")


LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(.+?)\s*$")
CALL_TARGET = re.compile(r"^call\s+[0-9a-f]+ <(.+)>$")


def disassemble(objdump, dll):
    """Address -> (symbol, instructions) of every symbol in the code sections."""
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", str(dll)],
                             check=True, capture_output=True, text=True).stdout
    blocks = {}
    current = None
    for line in listing.splitlines():
        label = LABEL.match(line)
        if label:
            current = (label.group(2), [])
            blocks[int(label.group(1), 16)] = current
            continue
        instruction = INSTRUCTION.match(line)
        if instruction and current is not None:
            current[1].append(" ".join(instruction.group(2).split()))
    return blocks


def returns(instructions):
    """The return instructions, without a 'repz' or 'bnd' prefix some tunings add."""
    plain = (re.sub(r"^(repz|rep|bnd) ", "", i) for i in instructions)
    return [i for i in plain if i == "ret" or i.startswith("ret ")]


def throws(name, instructions, by_name, seen=()):
    """Whether a body that never returns ends by throwing: it calls __cxa_throw, directly or through a callee that does."""
    for instruction in instructions:
        call = CALL_TARGET.match(instruction)
        if not call:
            continue
        target = call.group(1)
        if target == "___cxa_throw":
            return True
        if target in by_name and target not in seen and not returns(by_name[target]):
            if throws(target, by_name[target], by_name, seen + (name,)):
                return True
    return False


def check_disassembly(pe, exports, dll, objdump):
    blocks = disassemble(objdump, dll)
    by_name = dict(blocks.values())
    base = pe.OPTIONAL_HEADER.ImageBase
    filled = export_addresses(pe)
    faults = []
    for export in exports:
        address = base + filled[export.ordinals[0]]
        name, instructions = blocks.get(address, (None, []))
        if name != export.symbol:
            faults.append(f"ordinal {export.ordinals[0]}: {name} where {export.symbol} belongs")
            continue
        expected = "ret" if export.popped_bytes == 0 else f"ret ${export.popped_bytes:#x}"
        found = returns(instructions)
        if found:
            wrong = sorted(set(found) - {expected})
            if wrong:
                faults.append(f"{name}: {', '.join(wrong)} where {expected} belongs")
        elif not throws(name, instructions, by_name):
            faults.append(f"{name}: neither returns nor throws")

    entry = blocks.get(base + pe.OPTIONAL_HEADER.AddressOfEntryPoint, ("none", []))[0]
    if entry != "_DllMainCRTStartup@12":
        faults.append(f"entry point is {entry}")
    dll_main = by_name.get("_DllMain@12", [])
    body = dll_main[:dll_main.index("ret $0xc")] if "ret $0xc" in dll_main else None
    if body != ["mov $0x1,%eax"]:
        faults.append(f"DllMain does not just return TRUE: {dll_main[:4]}")
    expect(not faults, "\n".join(faults))


def main(argv):
    names = ("exports", "imports", "version", "disassembly")
    if len(argv) != 5 or argv[1] not in names:
        print(__doc__, file=sys.stderr)
        return 2
    check, table, dll, objdump = argv[1:]
    exports = exports_table.read_table(table)
    pe = pefile.PE(dll)
    checks = {
        "exports": lambda: check_exports(pe, exports),
        "imports": lambda: check_imports(pe),
        "version": lambda: check_version(pe),
        "disassembly": lambda: check_disassembly(pe, exports, dll, objdump),
    }
    try:
        checks[check]()
    except CheckFailed as failure:
        print(f"{Path(dll).name}: {check} check failed:\n{failure}")
        return 1
    print(f"{Path(dll).name}: {check} check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
