# Shared by the scripts: installs the Debian packages the build needs when any is missing.
# Sourced, not run.

TQOAUTH_PACKAGES="cmake ninja-build g++ pkg-config libssl-dev liburiparser-dev libgtest-dev python3 python3-oauthlib python3-jwt python3-cryptography libcurl4-openssl-dev libcli11-dev nlohmann-json3-dev libbenchmark-dev liboauth-dev libhiredis-dev redis-server redis-sentinel libcpp-httplib-dev"

tqoauth_install_packages() {
    missing=""
    for package in $TQOAUTH_PACKAGES "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "Installing Debian packages:$missing"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# Configures and builds the project in the given build directory. The configure step runs every
# time: it is cheap on an existing cache, and it is what notices packages installed since the last
# run (a tool that was missing then) and flags that differ from the cached ones.
tqoauth_build() {
    build_dir=$1
    shift
    cmake -S "$TQOAUTH_ROOT" -B "$build_dir" -G Ninja --no-warn-unused-cli "$@" >/dev/null
    cmake --build "$build_dir" -j "$(nproc)"
}
