#!/usr/bin/env bash
# Checks Lumiflic as a desktop program: the generated desktop entry, metainfo and man
# pages, an install into a scratch prefix, and the Debian package built by CPack.
#
#   package_test.sh files|install|deb
#
# The build is described by the environment: LUMIFLIC_BUILD and LUMIFLIC_SOURCE (the
# folders), LUMIFLIC_WINDOW (1 when the window program is built), LUMIFLIC_APP_ID,
# LUMIFLIC_VERSION, LUMIFLIC_URL.
set -euo pipefail

part=${1:?usage: package_test.sh files|install|deb}
build=${LUMIFLIC_BUILD:?}
source=${LUMIFLIC_SOURCE:?}
window=${LUMIFLIC_WINDOW:?}
app_id=${LUMIFLIC_APP_ID:?}
version=${LUMIFLIC_VERSION:?}
url=${LUMIFLIC_URL:?}

export LC_ALL=C.UTF-8
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumiflic-$part.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 is not installed (deps/packaging.txt)" >&2; exit 1; }
}

# Errors and warnings of the validators fail; their hints and notes are shown.
validate_desktop() {
  local out
  if ! out=$(desktop-file-validate "$1" 2>&1) || grep -qE 'error:|warning:' <<<"$out"; then
    fail "desktop-file-validate $1:"$'\n'"$out"
  fi
  [[ -z "$out" ]] || echo "$out"
}
validate_metainfo() {
  local out
  if ! out=$(appstreamcli validate --no-net --pedantic --explain "$1" 2>&1); then
    fail "appstreamcli validate $1:"$'\n'"$out"
  elif grep -qE '^[EW]: ' <<<"$out"; then
    fail "appstreamcli validate reports issues in $1:"$'\n'"$out"
  fi
  echo "$out"
}
# A man page opens without a single warning from man or groff.
check_man() {
  local page=$1 name=$2 out err
  out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man.err") ||
    fail "man -l $page failed"
  err=$(<"$scratch/man.err")
  [[ -z "$err" ]] || fail "man -l $page warns:"$'\n'"$err"
  grep -q "^NAME" <<<"$out" || fail "$page has no NAME section"
  grep -q "^ *$name - " <<<"$out" || fail "$page does not name $name"
  grep -q "Lumiflic $version" <<<"$out" || fail "$page does not carry version $version"
}
desktop_key() { sed -n "s/^$2=//p" "$1"; }
check_desktop_entry() {
  local f=$1
  [[ $(desktop_key "$f" Name) == Lumiflic ]] || fail "$f: Name is not Lumiflic"
  [[ -n $(desktop_key "$f" 'Name\[ja\]') ]] || fail "$f: no Japanese name"
  [[ -n $(desktop_key "$f" 'Comment\[ja\]') ]] || fail "$f: no Japanese comment"
  [[ $(desktop_key "$f" Categories) == "AudioVideo;Video;" ]] || fail "$f: Categories"
  [[ $(desktop_key "$f" Icon) == lumiflic ]] || fail "$f: Icon is not lumiflic"
  [[ $(desktop_key "$f" Exec) == lumiflic ]] || fail "$f: Exec is not lumiflic"
}
check_metainfo_data() {
  local f=$1
  grep -q "<id>$app_id</id>" "$f" || fail "$f: id is not $app_id"
  grep -q "<release version=\"$version\"" "$f" || fail "$f: no release $version"
  grep -qF "<url type=\"homepage\">$url</url>" "$f" || fail "$f: homepage is not $url"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$f" ||
    fail "$f: launchable is not $app_id.desktop"
  # Translated from po/ja.po.
  grep -q '<name xml:lang="ja">' "$f" || fail "$f: no Japanese name"
  grep -q '<summary xml:lang="ja">' "$f" || fail "$f: no Japanese summary"
}
# The installed tree under a prefix: what must be there, and the programs run.
check_tree() {
  local root=$1 share=$1/share
  local -a want=(bin/lumiflic-filter share/man/man1/lumiflic-filter.1.gz
                 share/doc/lumiflic/copyright share/doc/lumiflic/changelog.gz)
  if [[ $window == 1 ]]; then
    want+=(bin/lumiflic share/man/man1/lumiflic.1.gz
           "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml")
    for size in 16 32 48 256; do
      want+=("share/icons/hicolor/${size}x$size/apps/lumiflic.png")
    done
    want+=(share/locale/ja/LC_MESSAGES/lumiflic.mo)
  fi
  for f in "${want[@]}"; do
    [[ -f "$root/$f" ]] || fail "$f is not installed"
  done
  for p in lumiflic lumiflic-filter; do
    [[ ! -e "$root/bin/$p" || -x "$root/bin/$p" ]] || fail "bin/$p is not executable"
  done
  [[ ! -e "$root/bin/lumiflic-clip" ]] || fail "the test clip generator is installed"

  check_man "$share/man/man1/lumiflic-filter.1.gz" lumiflic-filter
  local usage
  usage=$("$root/bin/lumiflic-filter" --help) || fail "installed lumiflic-filter --help failed"
  grep -q -- "--size WxH" <<<"$usage" || fail "lumiflic-filter --help prints no usage"
  # One 2x2 frame through the installed filter comes back as one 2x2 picture.
  local bytes
  bytes=$(head -c 12 /dev/zero | "$root/bin/lumiflic-filter" --size 2x2 --effect negative | wc -c)
  [[ $bytes == 12 ]] || fail "installed lumiflic-filter wrote $bytes bytes for one 2x2 frame"

  if [[ $window == 1 ]]; then
    check_man "$share/man/man1/lumiflic.1.gz" lumiflic
    local desktop=$share/applications/$app_id.desktop
    validate_desktop "$desktop"
    check_desktop_entry "$desktop"
    validate_metainfo "$share/metainfo/$app_id.metainfo.xml" >/dev/null
    check_metainfo_data "$share/metainfo/$app_id.metainfo.xml"
    for size in 16 32 48 256; do
      local icon=$share/icons/hicolor/${size}x$size/apps/lumiflic.png
      [[ -f "$icon" ]] || continue
      file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        fail "$icon is not a $size x $size PNG: $(file -b "$icon")"
    done
    usage=$(timeout 20 "$root/bin/lumiflic" --help 2>&1) || fail "installed lumiflic --help failed"
    grep -q -- "--camera" <<<"$usage" || fail "lumiflic --help does not list --camera"
  fi
}

case $part in
files)
  # What the build generated, before any install.
  need desktop-file-validate
  need appstreamcli
  need man
  validate_desktop "$build/packaging/$app_id.desktop"
  check_desktop_entry "$build/packaging/$app_id.desktop"
  validate_metainfo "$build/packaging/$app_id.metainfo.xml"
  check_metainfo_data "$build/packaging/$app_id.metainfo.xml"
  for page in lumiflic lumiflic-filter; do
    check_man "$build/packaging/man/$page.1" "$page"
  done
  # The program shows its maker, notice and page from res/about.h and its version from
  # the version block; the package, the metainfo and the man page carry the same.
  about=$source/res/about.h
  literal() { sed -n "s/.*$1\\[\\] = \"\\(.*\\)\";/\\1/p" "$about"; }
  maker=$(literal kMakerName)
  notice=$(literal kNotice)
  [[ -n $maker && -n $notice ]] || fail "$about: no maker or notice"
  [[ $(literal kMakerUrl) == "$url" ]] || fail "the package's page $url is not the program's"
  grep -qF "<developer_name>$maker</developer_name>" "$build/packaging/$app_id.metainfo.xml" ||
    fail "the metainfo's developer is not the maker '$maker'"
  grep -F "Copyright: " "$build/packaging/doc/copyright" | grep -qF "$maker" ||
    fail "the Debian copyright does not name the maker '$maker'"
  # The clips are encoded by Debian's GPL-built libavcodec: the program is GPL too.
  grep -qxF "License: GPL-2+" "$build/packaging/doc/copyright" ||
    fail "the Debian copyright does not give the licence as GPL-2+"
  grep -qF "/usr/share/common-licenses/GPL-2" "$build/packaging/doc/copyright" ||
    fail "the Debian copyright does not point to the GPL's text"
  grep -qF "<project_license>GPL-2.0-or-later</project_license>" \
    "$build/packaging/$app_id.metainfo.xml" || fail "the metainfo's licence is not GPL-2.0-or-later"
  MANWIDTH=200 man -l "$build/packaging/man/lumiflic.1" 2>/dev/null | grep -qF "$url" ||
    fail "lumiflic(1) does not give the maker's page $url"
  blocks=0
  while IFS= read -r block; do
    blocks=$((blocks + 1))
    # The block names the maker and the notice as plain literals or as res/about.h's.
    { grep -qF "kCompanyName[] = \"$maker\";" "$block" ||
        grep -qF "kCompanyName = about::kMakerName;" "$block"; } ||
      fail "$block: the version block's maker is not '$maker' from res/about.h"
    { grep -qF "kLegalCopyright[] = \"$notice\";" "$block" ||
        grep -qF "kLegalCopyright = about::kNotice;" "$block"; } ||
      fail "$block: the version block's notice is not '$notice' from res/about.h"
    grep -qF "kProductVersion[] = \"$version\"" "$block" ||
      fail "$block: the version block's version differs from $version"
  done < <(find "$build" -path '*/generated/res/version.h')
  if [[ $window == 1 && $blocks == 0 ]]; then
    fail "the window program is built but no version block (res/version.h) was generated"
  fi
  ;;
install)
  need man
  need file
  cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; fail "cmake --install failed"; }
  check_tree "$scratch/prefix"
  ;;
deb)
  need cpack
  need dpkg-deb
  need man
  need file
  timeout 240 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; exit 1; }
  debs=("$scratch"/out/lumiflic_*.deb)
  [[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { fail "cpack made no lumiflic_*.deb"; exit 1; }
  deb=${debs[0]}
  arch=$(dpkg --print-architecture)
  [[ $(basename "$deb") == "lumiflic_${version}_$arch.deb" ]] ||
    fail "package file is $(basename "$deb"), not lumiflic_${version}_$arch.deb"

  dpkg-deb -I "$deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == lumiflic ]] || fail "Package is not lumiflic"
  [[ $(field Version) == "$version" ]] || fail "Version is not $version"
  [[ $(field Architecture) == "$arch" ]] || fail "Architecture is not $arch"
  [[ $(field Section) == video ]] || fail "Section is not video"
  [[ $(field Homepage) == "$url" ]] || fail "Homepage is not $url"
  [[ $(field Maintainer) =~ ^.+\ \<.+@.+\>$ ]] || fail "Maintainer '$(field Maintainer)'"
  [[ -n $(field Description) ]] || fail "no Description"
  depends=$(field Depends)
  wanted_deps=(fonts-ipafont-gothic libc6 libstdc++6 libpipewire-0.3-0)
  [[ $window == 1 ]] && wanted_deps+=(libwxgtk3.2-1 libv4l-0 libavformat59 libavcodec59
                                      libswscale6 libturbojpeg0 libcanberra0)
  dep_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
  for dep in "${wanted_deps[@]}"; do
    grep -qxF "$dep" <<<"$dep_names" || fail "Depends lacks $dep: $depends"
  done
  if [[ $window == 1 ]]; then
    # The toolkit's catalogs translate its stock labels.
    for rec in wx3.2-i18n pipewire wireplumber; do
      tr ',|' '\n\n' <<<"$(field Recommends)" | sed 's/^ *//; s/[ (].*//' | grep -qxF "$rec" ||
        fail "Recommends lacks $rec: $(field Recommends)"
    done
  fi

  dpkg-deb --contents "$deb" >"$scratch/contents"
  cat "$scratch/contents"
  awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 } END { exit bad }' \
    "$scratch/contents" || fail "files not owned by root"
  if grep -vE ' \./usr/(bin|share)(/|$)| \./usr/$' "$scratch/contents" | grep -q .; then
    fail "files outside /usr/bin and /usr/share"
  fi
  # Debian installs executables stripped.
  for p in lumiflic lumiflic-filter; do
    grep -q " \./usr/bin/$p\$" "$scratch/contents" || continue
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$p" >"$scratch/$p"
    file -b "$scratch/$p" | grep -q ', stripped' || fail "usr/bin/$p is not stripped"
  done

  if command -v lintian >/dev/null; then
    # Errors fail; warnings and notes are shown for the reader.
    rc=0
    out=$(timeout 120 lintian --fail-on error --display-info "$deb" 2>&1) || rc=$?
    grep -v '^running with root privileges' <<<"$out" || true
    ((rc == 0)) || fail "lintian reports errors (exit $rc)"
  else
    echo "lintian is not installed: skipped"
  fi

  dpkg-deb -x "$deb" "$scratch/root"
  check_tree "$scratch/root/usr"

  # The package's dependencies resolve on this system (a simulated apt install).
  if command -v apt-get >/dev/null; then
    timeout 120 apt-get install -s --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
      { cat "$scratch/apt.log"; fail "apt-get cannot install the package"; }
  fi
  ;;
*)
  echo "unknown part '$part'" >&2
  exit 2
  ;;
esac

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packaging $part: all checks passed"
