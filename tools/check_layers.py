#!/usr/bin/env python3
"""Checks the layering of the source tree: a folder includes headers only of its own folder and of
the folders declared below it, and the CMake libraries link only downwards. Exits 1 and names
each upward include or link; 0 when the tower is clean. `--root DIR` checks another tree."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
if len(sys.argv) == 3 and sys.argv[1] == "--root":
    ROOT = pathlib.Path(sys.argv[2]).resolve()

# The system's tower, lowest first. A folder may use the folders before it in its own list.
TOWER = ["platform", "usb", "profile", "bridge", "decoders", "streaming", "controls", "tuners", "drx",
         "drxj", "drxk", "demod", "bda", "encoder", "driver"]
# The virtual hardware stands beside the system: it uses only the platform's USB stack and
# kernel stand-ins, and the system never uses it.
ALLOWED = {folder: set(TOWER[: index + 1]) for index, folder in enumerate(TOWER)}
ALLOWED["sim"] = {"platform", "sim"}
ALLOWED["cli"] = set(TOWER) | {"sim", "cli"}
ALLOWED["regsetup"] = {"regsetup"}
# Inside platform/: kernel at the bottom, then the USB stack and the streaming framework.
PLATFORM = {"kernel": {"kernel"}, "usbstack": {"kernel", "usbstack"},
            "ks": {"kernel", "usbstack", "ks"}, "bda": {"kernel", "usbstack", "ks", "bda"}}
LIBRARIES = {"tvb_kernel": "platform", "tvb_usbstack": "platform", "tvb_ks": "platform", "tvb_bdalib": "platform",
             **{f"tvb_{folder}": folder for folder in TOWER if folder != "platform"},
             "tvb_sim": "sim", "tvb_cli": "cli"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]*)"', re.MULTILINE)
LIBRARY = re.compile(r'tvb_library\((tvb_\w+)\s+\S+((?:\s+[\w:]+)*)\)')


def include_problems():
    problems = []
    for folder, allowed in ALLOWED.items():
        base = ROOT / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in {".h", ".cpp", ".in"}:
                continue
            text = path.read_text(errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target, rest = match.group(1), match.group(2)
                where = f"{path.relative_to(ROOT)}:{number}"
                if target not in allowed:
                    problems.append(f"{where}: {folder}/ includes {target}/{rest}")
                elif folder == "platform" and target == "platform":
                    own = path.relative_to(base).parts[0]
                    used = rest.split("/")[0]
                    if own in PLATFORM and used not in PLATFORM[own]:
                        problems.append(f"{where}: platform/{own} includes platform/{rest}")
    return problems


def link_problems():
    problems = []
    for cmake in sorted(ROOT.glob("*/CMakeLists.txt")) + sorted(ROOT.glob("platform/CMakeLists.txt")):
        for match in LIBRARY.finditer(cmake.read_text()):
            name, deps = match.group(1), match.group(2).split()
            folder = LIBRARIES.get(name)
            if folder is None:
                continue
            for dep in deps:
                used = LIBRARIES.get(dep)
                if used is None or used == folder:
                    continue
                if used not in ALLOWED[folder]:
                    problems.append(f"{cmake.relative_to(ROOT)}: {name} links {dep}")
    return problems


def main():
    problems = include_problems() + link_problems()
    for problem in problems:
        print(f"layering: {problem}")
    if problems:
        print(f"layering: {len(problems)} upward dependencies")
        return 1
    print("layering: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
