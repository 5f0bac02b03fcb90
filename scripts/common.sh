# Shared by the README's two commands. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Every Debian package the project needs to build, test and run.
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-svg-dev libqt6sql6-sqlite libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libsodium-dev
  libmd4c-dev libsource-highlight-dev libcpp-httplib-dev libbenchmark-dev
  fonts-material-design-icons-iconfont fonts-dejavu-core
  xvfb xauth at-spi2-core
  dbus dbus-daemon dbus-bin gnome-keyring libsecret-1-0
)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# QUILLMERE_JOBS caps build parallelism (several builds sharing one machine).
njobs() { echo "${QUILLMERE_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
