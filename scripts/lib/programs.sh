# require_programs <program>...: returns non-zero, naming each missing program with the Debian
# package that brings it (from the table in scripts/setup), when any of them is not on PATH.
require_programs() {
  local program package missing=()
  for program in "$@"; do
    command -v "$program" >/dev/null && continue
    package=$(bash "$(dirname "${BASH_SOURCE[0]}")/../setup" --programs | awk -v p="$program" '$1 == p { print $2 }')
    missing+=("$program (Debian package ${package:-unknown: add it to the table in scripts/setup})")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local list
  list=$(printf '%s, ' "${missing[@]}")
  echo "$(basename "$0"): needs ${list%, }, which scripts/setup installs" >&2
  return 1
}
