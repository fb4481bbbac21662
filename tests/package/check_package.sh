#!/usr/bin/env bash
# Installs the built programs into a scratch prefix and builds the Debian
# package, then checks what a desktop gets: both programs, the desktop entry
# (desktop-file-validate), the icons, and the MIME types of .vsmp and .vsmp3
# files by name and by content (update-mime-database, then GIO's guess).
#   check_package.sh BUILD_DIR WORK_DIR FIXTURES_DIR PYTHON
# Exit status 77: a tool of the check is missing (./test.sh installs them).
set -euo pipefail
build=$1 work=$2 fixtures=$3 python=${4:-/usr/bin/python3}

for tool in desktop-file-validate update-mime-database dpkg-deb dpkg-shlibdeps cpack; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for file in bin/vektora bin/vektora-cli share/applications/vektora.desktop share/mime/packages/vektora.xml \
            share/icons/hicolor/48x48/apps/vektora.png share/icons/hicolor/128x128/apps/vektora.png \
            share/icons/hicolor/256x256/apps/vektora.png; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/vektora" ] && [ -x "$prefix/bin/vektora-cli" ] || fail "the programs are not executable"
"$prefix/bin/vektora-cli" --help >/dev/null || fail "the installed vektora-cli does not run"

desktop-file-validate "$prefix/share/applications/vektora.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=AudioVideo;Audio;' "$prefix/share/applications/vektora.desktop" || fail "categories"
# The window takes no files from its command line: it claims no file type
# (the type definitions and icons stay, so file managers name and draw them).
! grep -q '^MimeType=' "$prefix/share/applications/vektora.desktop" || fail "MimeType claims files the window ignores"

update-mime-database "$prefix/share/mime" || fail "update-mime-database"
# GIO's guess from the installed database alone: by file name, and by the
# first bytes of files without a telling name.
if [ -x "$python" ] && "$python" -c 'import gi; gi.require_version("Gio", "2.0")' 2>/dev/null; then
    XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share "$python" - "$fixtures" <<'PYTHON' || fail "MIME types"
import os, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio

fixtures = sys.argv[1]
def guess(name, data):
    content_type, _ = Gio.content_type_guess(name, data)
    return Gio.content_type_get_mime_type(content_type)

checks = [(guess("Grand.vsmp", None), "application/x-vektora-vsmp"),
          (guess("Grand.VSMP", None), "application/x-vektora-vsmp"),
          (guess("Grand.vsmp3", None), "application/x-vektora-vsmp3")]
source = os.path.join(fixtures, "sources", "format2", "Bass_v7.vsmp")
result = os.path.join(fixtures, "expected", "format2", "vsmp3", "Bass_v7.vsmp3")
if os.path.exists(source) and os.path.exists(result):
    for path, expected in ((source, "application/x-vektora-vsmp"), (result, "application/x-vektora-vsmp3")):
        with open(path, "rb") as f:
            checks.append((guess(None, f.read(64)), expected))
bad = [(got, want) for got, want in checks if got != want]
for got, want in bad:
    print("guessed %s, expected %s" % (got, want))
sys.exit(1 if bad else 0)
PYTHON
fi

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/vektora_*.deb)
dpkg-deb -I "$deb" >"$work/deb-info.txt"
grep -q '^ Package: vektora$' "$work/deb-info.txt" || fail "package name"
depends=$(sed -n 's/^ Depends: //p' "$work/deb-info.txt")
for lib in libwx_gtk3u_core libwx_baseu libsndfile libc6; do
    case $lib in
        libwx_gtk3u_core) want=libwxgtk3.2 ;; libwx_baseu) want=libwxbase3.2 ;; *) want=$lib ;;
    esac
    [[ $depends == *"$want"* ]] || fail "the package does not depend on $want: $depends"
done
dpkg-deb -c "$deb" >"$work/deb-files.txt"
for file in ./usr/bin/vektora ./usr/bin/vektora-cli ./usr/share/applications/vektora.desktop \
            ./usr/share/icons/hicolor/48x48/apps/vektora.png ./usr/share/mime/packages/vektora.xml; do
    grep -q " $file\$" "$work/deb-files.txt" || fail "not in the package: $file"
done
echo "package: $(basename "$deb"), Depends: $depends"
