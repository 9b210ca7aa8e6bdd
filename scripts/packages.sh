# The Debian packages that building, testing and the demo need, and how a build folder is
# configured; sourced by scripts/test.sh, scripts/demo.sh and .ci/run so that both live in
# one place.
KALMIR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libncurses-dev libasound2-dev
  # the command line of the one kalmir executable
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux
  # kalmir.conf, the MQTT outlet, and the broker and subscriber its tests start
  libinih-dev libmosquitto-dev mosquitto mosquitto-clients
  # the certificate of the TLS broker the MQTT tests start
  openssl
  clang libclang-rt-dev
  python3
  # Man pages, the install and package tests, `cpack -G DEB` and its dependency list
  scdoc groff-base man-db systemd dpkg-dev file
)

# Installs what is missing when running as root; otherwise says how and fails.
kalmir_ensure_packages() {
  local missing=() p
  for p in "${KALMIR_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# Configures a build folder with Ninja, or with whatever generator the folder was made with
# before (a plain `cmake -B build` makes Makefiles, and CMake refuses to switch).
kalmir_configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "$@"
  else
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
}
