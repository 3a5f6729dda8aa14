#!/usr/bin/env bash
# Installs every Debian package that building, running and testing qoca needs.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
    # build and tests
    build-essential cmake ninja-build pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # libraries the program links
    libssl-dev openssl zlib1g-dev libpugixml-dev libpcre2-dev
    libcurl4-openssl-dev libhidapi-dev
    # ZIP archives read from memory (the client events of remote-desktop sessions)
    libzip-dev
    # smart cards: PC/SC client library and the PKCS#11 header
    libpcsclite-dev libp11-kit-dev
    # the device test rig: the smart-card service with virtual readers, and a software token
    pcscd vsmartcard-vpcd softhsm2
    # pkcs11-tool: the software-token walk-through of the README and the device-listing benchmark
    opensc
    # the user's certificate store: NSS's software token, and the NSS tools that build test databases
    libnss3 libnss3-tools
    # locale sources: date tests compile a day-first locale with localedef; time zones of the date tests
    locales tzdata
    # the login keyring of remembered service passwords (libsecret is loaded at run time; its headers build)
    libsecret-1-dev
    # windows and dialogs
    qt6-base-dev libgl-dev libfontconfig-dev
    # the X11 adapter (pointer barriers, pen devices, monitors) and the X test extension its tests drive
    libx11-dev libxfixes-dev libxi-dev libxrandr-dev libxtst-dev
    # running the windows on a machine without a display; the start-up benchmark's session bus and its watch on
    # the screen's drawing
    xvfb xauth dbus-daemon libxdamage-dev
    # the X11 adapter's tests on a real X server with real input devices: Xorg with the dummy video driver and
    # its inputtest input driver (in xserver-xorg-core), and the driver's socket protocol header
    xserver-xorg-core xserver-xorg-video-dummy xserver-xorg-dev
    # the window test: real X input events, and a screenshot of each step
    xdotool imagemagick
    # the HTTPS client's trust store, and the loopback servers of its tests
    ca-certificates libcpp-httplib-dev
    # the keyring tests: a login keyring on a private session bus, and gdbus to wait for it
    gnome-keyring libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
