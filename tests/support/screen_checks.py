"""What the end-to-end and Windows smoke tests share: finding the imaging
library and reporting each check."""
import os
import subprocess
import sys


def find_pil(who):
    """PIL may live with another python3 on PATH than the one running us."""
    try:
        import PIL  # noqa: F401
        return
    except ImportError:
        pass
    me = os.path.realpath(sys.executable)
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(folder, "python3")
        if not os.access(candidate, os.X_OK) or os.path.realpath(candidate) == me:
            continue
        if subprocess.run([candidate, "-c", "import PIL.ImageGrab"],
                          capture_output=True).returncode == 0:
            os.execv(candidate, [candidate] + sys.argv)
    sys.exit(f"{who}: needs the Python imaging library (Debian: python3-pil)")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message, flush=True)
