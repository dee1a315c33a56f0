#!/usr/bin/env bash
# Fails when program code opens a file on its own: files are read through InputFile (which
# refuses a FIFO or a device without waiting) and written through AtomicFileWriter (temporary
# beside the target, synced, renamed). Tests, benchmarks, fuzzers and the test support may open
# files as they like. Each place below opens something that is not a data file, for a reason.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed=(
  winkit/core/InputFile.cpp           # the opener of files to read
  winkit/core/AtomicFile.cpp          # the writer of files
  drivers/serial/TtyDevice.cpp        # serial ports are devices
  simulator/common/PseudoTerminal.h   # the simulators' pseudo-terminal
  simulator/replay/ReplayPort.cpp     # the divergence report, appended to
  drivers/serial/SerialDeviceList.cpp # attributes of the kernel's device tree
  drivers/module/ModuleVersion.cpp    # the module's own loaded file
  drivers/serial/SerialTrace.cpp      # the trace a technician asks for, appended to
  utilities/app/SingleInstance.cpp    # the single-instance lock
)
pattern='fopen|fdopen|[io]?fstream|O_RDONLY|O_WRONLY|O_RDWR|mkstemp|mkostemp|QFile\(|QSaveFile|creat\('
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -vE '(^|/)(tests|bench|fuzz|testsupport)/')
found=0
for f in "${files[@]}"; do
  for a in "${allowed[@]}"; do [ "$f" = "$a" ] && continue 2; done
  # Folders opened to sync or lock them, and a child's standard input, are not files.
  if grep -nE "$pattern" "$f" | grep -v -e O_DIRECTORY -e posix_spawn_file_actions_addopen; then
    echo "  in $f: open files through winkit/core/InputFile.h or winkit/core/AtomicFile.h"
    found=1
  fi
done
[ "$found" = 0 ] || exit 1
echo "file access: ${#files[@]} files open files through the toolkit"
