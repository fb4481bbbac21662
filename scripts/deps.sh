# Sourced by run.sh and test.sh: installs the Debian packages the build needs,
# only those that are missing.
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

VEKTORA_BUILD_PACKAGES=(g++ make cmake pkg-config libwxgtk3.2-dev libgtest-dev libbenchmark-dev
                        libsndfile1-dev nlohmann-json3-dev libdeflate-dev)
VEKTORA_TEST_PACKAGES=(xvfb xauth)
