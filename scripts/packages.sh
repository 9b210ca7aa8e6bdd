# The Debian packages that building, testing and the demo need, and how a build folder is
# configured; sourced by scripts/test.sh, scripts/demo.sh and .ci/run so that both live in
# one place.
# What the demo builds and runs: the compiler and build tools, and the libraries the program
# links or loads (ncurses, ALSA, inih, CLI11, libmosquitto, libmicrohttpd, zlib, and for the
# web page's login libcrypt and nettle), and the JSON reader of the web page's API bodies.
KALMIR_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libncurses-dev libasound2-dev libcli11-dev libinih-dev libmosquitto-dev
  libmicrohttpd-dev zlib1g-dev libcrypt-dev nettle-dev nlohmann-json3-dev
)
# What the tests add: the test libraries, the sanitizer and fuzzer compiler, tmux for the
# end-to-end tests (curl for the web page's), zsh for its completion's test, the broker and
# subscriber of the outlet tests, the TLS certificates they make, the man page tools, the
# install and package tests' tools (lintian among them), and the browser of the web page's
# browser tests (mkpasswd, in whois, makes their password hash).
KALMIR_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux zsh
  mosquitto mosquitto-clients openssl
  clang libclang-rt-dev
  python3 whois curl
  scdoc groff-base man-db systemd dpkg-dev file lintian
  chromium
)
KALMIR_PACKAGES=("${KALMIR_BUILD_PACKAGES[@]}" "${KALMIR_TEST_PACKAGES[@]}")
# Node.js and npm for the web page's tests (tests/web), only where no node runs yet: a Node.js
# from elsewhere (NodeSource's) carries its own npm, which Debian's npm package would take away.
KALMIR_NODE_PACKAGES=(nodejs npm)

# Installs what is missing when running as root; otherwise says how and fails.
# With no arguments, every package above; otherwise the packages named.
kalmir_ensure_packages() {
  local missing=() p wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${KALMIR_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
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

# Node.js and npm, from Debian when the machine has none.
kalmir_ensure_node() {
  if command -v node >/dev/null && command -v npm >/dev/null; then return 0; fi
  kalmir_ensure_packages "${KALMIR_NODE_PACKAGES[@]}"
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
