"""mido (Debian's python3-mido), the MIDI reader the checks use; it was not written here.

`load_mido()` returns the module.  When it is missing, a check exits 77, which ctest counts as
skipped, unless BRELVANE_REQUIRE_MIDI_READER is set (as CI does): then it fails.
"""
import os
import sys


def load_mido():
    try:
        import mido
    except ImportError:
        if os.environ.get("BRELVANE_REQUIRE_MIDI_READER"):
            print("mido is not installed (apt-get install python3-mido)")
            sys.exit(1)
        print("mido is not installed; skipping")
        sys.exit(77)
    return mido
