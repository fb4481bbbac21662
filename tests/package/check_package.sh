#!/usr/bin/env bash
# Installs the built programs into a scratch prefix and builds the Debian
# package, then checks what a desktop gets: both programs, the desktop entry
# (desktop-file-validate), the icons, the MIME types of .vsmp and .vsmp3
# files by name and by content (update-mime-database, then GIO's guess), the
# manual pages (rendered by man without a warning, found by man, every command
# and option of --help in them), the bash completion (check_completion.sh),
# the AppStream metadata (appstreamcli validate), the examples of the manual
# page run as written, and the package itself: its files, control fields,
# copyright and changelog, and lintian without an error or a warning.
#   check_package.sh BUILD_DIR WORK_DIR FIXTURES_DIR PYTHON
# Exit status 77: a tool of the check is missing (./test.sh installs them).
set -euo pipefail
build=$1 work=$2 fixtures=$3 python=${4:-/usr/bin/python3}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

for tool in desktop-file-validate update-mime-database dpkg-deb dpkg-shlibdeps dpkg-parsechangelog cpack man lexgrog \
            appstreamcli lintian; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f /usr/share/bash-completion/bash_completion ] || { echo "skipped: bash-completion is not installed"; exit 77; }

fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

installed=(bin/vektora bin/vektora-cli share/applications/vektora.desktop share/mime/packages/vektora.xml
           share/icons/hicolor/48x48/apps/vektora.png share/icons/hicolor/128x128/apps/vektora.png
           share/icons/hicolor/256x256/apps/vektora.png share/man/man1/vektora.1.gz share/man/man1/vektora-cli.1.gz
           share/bash-completion/completions/vektora-cli share/metainfo/com.fenk.vektora.metainfo.xml
           share/doc/vektora/copyright share/doc/vektora/changelog.gz)
for file in "${installed[@]}"; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/vektora" ] && [ -x "$prefix/bin/vektora-cli" ] || fail "the programs are not executable"
"$prefix/bin/vektora-cli" --help >/dev/null || fail "the installed vektora-cli does not run"
version=$("$prefix/bin/vektora-cli" --version | sed -n 's/^vektora-cli \([0-9.]*\) (build \([0-9]*\))$/\1.\2/p')
[ -n "$version" ] || fail "vektora-cli --version: $("$prefix/bin/vektora-cli" --version)"
# The window answers --help and --version without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/vektora" --version)" = "vektora ${version%.*} (build ${version##*.})" ] \
    || fail "vektora --version without a display"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/vektora" --help | grep -q '^Usage: vektora ' || fail "vektora --help"

# The manual pages: rendered without a warning, found by man and by the
# whatis parser, with the sections a reader looks for; vektora-cli's with
# every command and every option its --help names.
for name in vektora vektora-cli; do
    page=$prefix/share/man/man1/$name.1.gz
    MANWIDTH=80 man --warnings -l "$page" >"$work/$name.1.txt" 2>"$work/$name.1.warnings" || fail "man -l $name.1.gz"
    [ ! -s "$work/$name.1.warnings" ] || { cat "$work/$name.1.warnings"; fail "man warns about $name.1.gz"; }
    [ "$(MANPATH=$prefix/share/man man -w "$name")" = "$page" ] || fail "man does not find $name in $prefix/share/man"
    lexgrog "$page" | grep -q ": \"$name - " || fail "no whatis entry in $name.1.gz: $(lexgrog "$page")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "SEE ALSO"; do
        [ "$name" = vektora-cli ] && [ "$section" = OPTIONS ] && section=COMMANDS
        grep -qx "$section" "$work/$name.1.txt" || fail "$name.1.gz has no section $section"
    done
done
for section in "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$work/vektora-cli.1.txt" || fail "vektora-cli.1.gz has no section $section"
done
commands=$("$prefix/bin/vektora-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p')
[ "$(echo $commands)" = "convert info export-wav test import demo" ] || fail "the commands of --help: $commands"
for command in $commands; do
    grep -q "^   $command " "$work/vektora-cli.1.txt" || fail "vektora-cli.1.gz has no subsection for $command"
    for option in $("$prefix/bin/vektora-cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -q -- "$option" "$work/vektora-cli.1.txt" || fail "vektora-cli.1.gz lacks $command $option"
    done
done
for option in $(env -u DISPLAY "$prefix/bin/vektora" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" "$work/vektora.1.txt" || fail "vektora.1.gz lacks $option"
done

"$here/check_completion.sh" "$prefix" "$work"

# The AppStream metadata: valid, and about what is installed.
metainfo=$prefix/share/metainfo/com.fenk.vektora.metainfo.xml
appstreamcli validate --no-net --pedantic --strict "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "the metadata's release is not $version"
grep -q '<launchable type="desktop-id">vektora.desktop</launchable>' "$metainfo" || fail "launchable"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
    [ -x "$prefix/bin/$binary" ] || fail "the metadata names $binary, which is not installed"
done
for type in $(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo"); do
    grep -q "<mime-type type=\"$type\">" "$prefix/share/mime/packages/vektora.xml" || fail "no MIME type $type"
done

# The examples of the manual page, as written, with /tmp in a scratch folder.
examples=$work/examples
rm -rf "$examples"
mkdir -p "$examples/tmp"
sed -n '/^EXAMPLES$/,/^[A-Z][A-Z ]*$/s/^  \(vektora-cli .*\/tmp\/.*\)$/\1/p' "$source_dir/packaging/man/vektora-cli.txt" \
    | sed "s:/tmp/:$examples/tmp/:g" >"$examples/commands"
[ "$(wc -l <"$examples/commands")" -ge 5 ] || fail "too few examples found: $(cat "$examples/commands")"
(cd "$examples" && PATH=$prefix/bin:$PATH bash -e "$examples/commands" >"$examples/log" 2>&1) \
    || { cat "$examples/log"; fail "an example of the manual page failed"; }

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
for file in "${installed[@]}"; do
    grep -q " ./usr/$file\$" "$work/deb-files.txt" || fail "not in the package: /usr/$file"
done
grep -q "^ Version: $version\$" "$work/deb-info.txt" || fail "the package's version is not $version"
grep -q '^ Section: sound$' "$work/deb-info.txt" || fail "section"
maintainer=$(sed -n 's/^ Maintainer: //p' "$work/deb-info.txt")
[[ $maintainer =~ ^[^@]+\ \<[^@\ ]+@[a-z0-9-]+(\.[a-z0-9-]+)+\>$ && $maintainer != *localhost* ]] \
    || fail "maintainer: $maintainer"
[ "$(sed -n '/^ Description:/,/^ [A-Z][a-z-]*:/p' "$work/deb-info.txt" | grep -c '^  ')" -ge 4 ] \
    || fail "the description has fewer than four lines below its summary"
# The changelog's newest entry is this version.
zcat "$prefix/share/doc/vektora/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "the changelog's newest entry"
# README names the file cpack writes.
readme_deb=$(sed -n 's:^apt install \./build/release/\([^ ]*\.deb\).*:\1:p' "$source_dir/README.md")
[ -n "$readme_deb" ] || fail "README has no 'apt install ./build/release/...deb' line"
# shellcheck disable=SC2053 # the README's name may be a glob
[[ $(basename "$deb") == $readme_deb ]] || fail "README's $readme_deb does not name $(basename "$deb")"

# lintian, Debian's own package checker: no error and no warning.
lintian --fail-on error,warning --display-info --info "$deb" >"$work/lintian.txt" 2>&1 \
    || { grep -v 'running with root privileges' "$work/lintian.txt"; fail "lintian"; }
echo "lintian: $(grep -c '^[EW]:' "$work/lintian.txt" || true) errors and warnings," \
     "$(grep -c '^I:' "$work/lintian.txt" || true) notes:"
grep '^[EWI]:' "$work/lintian.txt" || true
echo "package: $(basename "$deb"), Depends: $depends"
