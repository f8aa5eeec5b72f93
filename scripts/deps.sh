# Installs the Debian packages the build, the program and the tests need, when any is missing.
# Sourced by ./run and ./test.
orvandel_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6network6 libqt6widgets6 qt6-qpa-plugins
  libsqlite3-dev libc-ares-dev zlib1g-dev libminizip-dev libidn2-dev
  libgtest-dev libgmock-dev
  dnsmasq dante-server microsocks tinyproxy whois
  xvfb xauth python3 python3-idna fonts-dejavu-core
  clang libclang-rt-14-dev
  wamerican wordnet-base libsodium-dev minisign qt6-webengine-dev
  appstream dpkg-dev man-db
)

orvandel_install_deps() {
  local missing=()
  local p
  for p in "${orvandel_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The peers are started by the tests themselves, never as system services.
  local svc
  for svc in dnsmasq danted tinyproxy; do
    if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$svc" 2>/dev/null; then
      "${sudo[@]}" systemctl stop "$svc" >/dev/null 2>&1 || true
    fi
  done
}

orvandel_configure_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
