# The Debian packages that building, testing and the demo need; sourced by scripts/test.sh,
# scripts/demo.sh and .ci/run so that the list lives in one place.
KALMIR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libncurses-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux
  clang libclang-rt-dev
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
