# Shared by the scripts of this folder and by .ci/run. Sourcing it moves to the project's root.
#
# A script's opening comment is its help: what it does, then a line "usage:" and its arguments. The
# script reads its arguments with the functions below before it builds or installs anything, but
# for cmake, which the options that it hands to ctest need, since only ctest can tell them: --help
# and a wrong argument leave the tree, build/ and the machine's packages as they were.

set -euo pipefail
SCRIPT=$(realpath "$0")
readonly SCRIPT
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What every build needs.
readonly BUILD_PACKAGES=(g++ cmake ninja-build libssl-dev libpng-dev)
readonly TEST_PACKAGES=(libgtest-dev libgmock-dev openssl)

# Prints the running script's opening comment.
usage() {
  sed -n '2,${/^#/!q;s/^# \{0,1\}//p;}' "$SCRIPT"
}

# Stops after a wrong argument: the reason and the usage on standard error, with status 2.
refuse() {
  printf '%s: %s\n\n' "${SCRIPT##*/}" "$1" >&2
  usage >&2
  exit 2
}

# Answers --help or -h, wherever it stands among the arguments, with the usage.
answer_help() {
  local argument
  for argument in "$@"; do
    if [[ $argument == --help || $argument == -h ]]; then
      usage
      exit 0
    fi
  done
}

# For a script that takes no arguments.
take_no_arguments() {
  answer_help "$@"
  (($# == 0)) || refuse "unknown argument: $1"
}

# Refuses an option that ctest does not list, since ctest itself would pass over it. Installs
# cmake for that, and nothing else, where an option is given.
check_ctest_arguments() {
  local argument option known
  [[ " $* " == *" -"* ]] || return 0
  install_packages cmake
  known=$(ctest --help | grep -oE '(^|[ ,])-[-A-Za-z0-9.]+' | tr -d ' ,')
  for argument in "$@"; do
    [[ $argument == -* ]] || continue
    option=${argument%%=*}
    # A number may follow a short option, as in -j8.
    [[ $option =~ ^(-[A-Za-z]+)[0-9]+$ ]] && option=${BASH_REMATCH[1]}
    grep -qxF -- "$option" <<<"$known" || refuse "unknown option: $argument"
  done
}

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are missing; asks for root only then. Without
# root and without sudo, names what to install and stops.
install_packages() {
  local package missing=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  if ((EUID != 0)) && ! command -v sudo >/dev/null; then
    echo "${SCRIPT##*/} needs these Debian packages: ${missing[*]}" >&2
    echo "Install them as root, with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  cmake --preset "$preset" --log-level=WARNING >/dev/null
  cmake --build "build/$preset" ${1:+--target "$@"}
}

# run_tests PRESET [CTEST_ARGUMENT...]
run_tests() {
  local preset=$1
  shift
  ctest --test-dir "build/$preset" --parallel "$(nproc)" --output-on-failure --no-tests=error "$@"
}
