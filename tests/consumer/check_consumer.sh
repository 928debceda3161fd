#!/bin/sh
# Installs tqoauth into temporary prefixes, once as built (shared) and once as a static
# library, and builds examples/ out of tree against each, with find_package and with
# pkg-config; every example must sign the OAuth Core 1.0 Appendix A.5 request to its
# published signature. When the build has libtqoauth-session, the token flow example is built
# against it too, both ways for the shared install and with find_package for the static one, and
# must print its usage.
# Usage: check_consumer.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='oauth_signature="tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D"'

check_output() {
    if ! "$@" | grep -qF "$expected"; then
        echo "FAIL: $* does not print the published signature"
        exit 1
    fi
}

# libtqoauth-session is checked when the build under test has it.
session=OFF
if grep -q '^TQOAUTH_WITH_SESSION:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
    session=ON
fi

check_usage() {
    printed=$("$1" 2>&1 || true)
    case $printed in
    *"usage: token_flow BASE-URL CONSUMER-KEY CONSUMER-SECRET"*) ;;
    *)
        echo "FAIL: $1 does not print its usage: $printed"
        exit 1
        ;;
    esac
}

check_session() {
    prefix=$1
    static=$2
    check_usage "$work/find-package-$static/token_flow"
    if [ -n "$static" ]; then
        # pkg-config --static libcurl names the static archives of all of libcurl's own
        # dependencies, which distributions seldom install: CMake links libcurl itself.
        echo "ok: $prefix (token_flow with find_package)"
        return
    fi
    libdir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=libdir tqoauth-session)
    flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
        pkg-config --cflags --libs tqoauth-session)
    # shellcheck disable=SC2086
    c++ -std=c++17 "$source_dir/examples/token_flow.cpp" $flags -Wl,-rpath,"$libdir" \
        -o "$work/pkg-config-session"
    check_usage "$work/pkg-config-session"
    echo "ok: $prefix (token_flow with find_package and pkg-config)"
}

check_prefix() {
    prefix=$1
    static=$2
    cmake -S "$source_dir/examples" -B "$work/find-package-$static" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/find-package-$static" >/dev/null
    check_output "$work/find-package-$static/sign_request"

    libdir=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=libdir tqoauth)
    flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs $static tqoauth)
    # shellcheck disable=SC2086
    c++ -std=c++17 "$source_dir/examples/sign_request.cpp" $flags -Wl,-rpath,"$libdir" \
        -o "$work/pkg-config-$static"
    check_output "$work/pkg-config-$static"
    echo "ok: $prefix (find_package and pkg-config $static)"
    if [ "$session" = ON ]; then
        check_session "$prefix" "$static"
    fi
}

cmake --install "$build_dir" --prefix "$work/shared" >/dev/null
check_prefix "$work/shared" ""
if [ ! -e "$work/shared/lib/libtqoauth.so.2" ]; then
    echo "FAIL: the SONAME link libtqoauth.so.2 is not installed"
    exit 1
fi

cmake -S "$source_dir" -B "$work/static-build" -G Ninja -DBUILD_SHARED_LIBS=OFF \
    -DTQOAUTH_BUILD_TESTS=OFF -DTQOAUTH_BUILD_TOOLS=OFF -DTQOAUTH_BUILD_BENCH=OFF \
    -DTQOAUTH_WITH_SESSION=$session >/dev/null
cmake --build "$work/static-build" >/dev/null
cmake --install "$work/static-build" --prefix "$work/static" >/dev/null
check_prefix "$work/static" --static
echo "1 passed, 0 failed"
