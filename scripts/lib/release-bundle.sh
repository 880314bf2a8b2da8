# The files a release puts into the bundle in place of the development stand-ins that build
# trees carry (assets/CMakeLists.txt, tools/devcore), and the check that none of them is left.
#
#   place_release_inputs <assets dir> <core> <wintun.dll or ""> <geodata dir>
#   bundle_standins <assets dir> windows|linux   one line per file that must not ship, with why

release_core_marker="kelmar-development-core: not for release"
release_standin_marker="kelmar development stand-in for"
release_geodata=(geoip.dat geosite.dat GeoLite2-ASN.mmdb geoip.metadb)

# A Windows x64 binary of the given kind (exe or dll), as the PE header tells it.
release_is_pe() { # <file> exe|dll
  local headers
  headers=$(x86_64-w64-mingw32-objdump -p "$1" 2>/dev/null) || return 1
  grep -q 'file format pei-x86-64' <<<"$headers" || return 1
  if [ "$2" = dll ]; then
    sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx $'\tDLL'
  else
    ! sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx $'\tDLL'
  fi
}

release_is_elf_executable() {
  [ "$(head -c4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ] && [ -x "$1" ]
}

# Whether <file> is one of the stand-ins, or what else disqualifies it; nothing when it may ship.
release_file_fault() { # <file> core|wintun|geodata windows|linux
  local file=$1 kind=$2 platform=$3
  if [ ! -f "$file" ]; then
    echo "missing"
    return
  fi
  if [ ! -s "$file" ]; then
    echo "empty"
    return
  fi
  if grep -qaF "$release_standin_marker" "$file"; then
    echo "a development stand-in"
    return
  fi
  case $kind in
  core)
    if grep -qaF "$release_core_marker" "$file"; then
      echo "the development core"
    elif [ "$platform" = windows ] && ! release_is_pe "$file" exe; then
      echo "not a Windows x64 program"
    elif [ "$platform" = linux ] && ! release_is_elf_executable "$file"; then
      echo "not an executable ELF program"
    fi
    ;;
  wintun)
    release_is_pe "$file" dll || echo "not a Windows x64 DLL"
    ;;
  esac
}

bundle_standins() { # <assets dir> windows|linux
  local assets=$1 platform=$2 fault name
  fault=$(release_file_fault "$assets/help/libclash-helper.exe" core "$platform")
  [ -z "$fault" ] || echo "$assets/help/libclash-helper.exe: $fault"
  if [ "$platform" = windows ]; then
    fault=$(release_file_fault "$assets/dep/wintun.dll" wintun "$platform")
    [ -z "$fault" ] || echo "$assets/dep/wintun.dll: $fault"
  fi
  for name in "${release_geodata[@]}"; do
    fault=$(release_file_fault "$assets/dep/$name" geodata "$platform")
    [ -z "$fault" ] || echo "$assets/dep/$name: $fault"
  done
}

place_release_inputs() { # <assets dir> <core> <wintun.dll or ""> <geodata dir>
  local assets=$1 core=$2 wintun=$3 geodata=$4 name
  install -m 0755 "$core" "$assets/help/libclash-helper.exe"
  # The development core's own libraries go with it; the real core needs nothing beside it.
  find "$assets/help" -mindepth 1 ! -name libclash-helper.exe -delete
  if [ -n "$wintun" ]; then
    install -m 0644 "$wintun" "$assets/dep/wintun.dll"
  else
    rm -f "$assets/dep/wintun.dll"
  fi
  for name in "${release_geodata[@]}"; do
    install -m 0644 "$geodata/$name" "$assets/dep/$name"
  done
}

# sha256sum's own format beside <file>, named by its base name so that `sha256sum -c` runs in
# the folder the two are downloaded to.
write_checksum() { # <file>
  (cd "$(dirname "$1")" && sha256sum "$(basename "$1")" >"$(basename "$1").sha256")
}
