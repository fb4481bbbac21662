# Sourced by run.sh and test.sh: installs the Debian packages the build needs,
# only those that are missing. Run by itself (bash scripts/deps.sh), it
# installs what the build and the Debian package need.
vektora_need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y --no-install-recommends "${missing[@]}" \
        || { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
}

# The manual pages are made with python3; cpack -G DEB needs dpkg-dev
# (dpkg-shlibdeps) and file.
VEKTORA_BUILD_PACKAGES=(g++ make cmake pkg-config libwxgtk3.2-dev libgtest-dev libbenchmark-dev
                        libsndfile1-dev nlohmann-json3-dev libdeflate-dev python3 dpkg-dev file)
# The window tests: an X server, pointer and window tools, a GTK 3 drag source
# and screenshots (python3-gi); the package checks: the desktop entry and MIME
# types, the manual pages (man-db), the bash completion, the AppStream
# metadata and lintian.
VEKTORA_TEST_PACKAGES=(xvfb xauth xdotool x11-utils python3-gi gir1.2-gtk-3.0 desktop-file-utils shared-mime-info
                       man-db bash-completion appstream lintian)
# The fuzz programs: clang with its libFuzzer runtime.
VEKTORA_FUZZ_PACKAGES=(clang libclang-rt-dev)

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}"
fi
