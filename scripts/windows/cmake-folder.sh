# Sourced by scripts/build-windows.sh: cmake_configure_once FOLDER CMAKE_ARGS... configures the CMake
# build folder FOLDER for the sources in the current folder, unless it already is configured for
# them. A folder configured for another checkout (a build-win copied from one, or a
# KELVANE_WIN_BUILD that two checkouts share) is made again: building it would build and pack
# that checkout's sources without a word, since its cache and makefiles name them.

# The value of the internal entry $2 in the cache of build folder $1.
cmake_cache_entry() { sed -n "s/^$2:INTERNAL=//p" "$1/CMakeCache.txt" 2>/dev/null; }

# True when build folder $1 was configured in place for the sources in the current folder.
cmake_folder_is_ours() {
  local home dir
  home="$(cmake_cache_entry "$1" CMAKE_HOME_DIRECTORY)"
  dir="$(cmake_cache_entry "$1" CMAKE_CACHEFILE_DIR)"
  [ -n "$home" ] && [ -n "$dir" ] || return 1
  [ "$(cd "$home" 2>/dev/null && pwd -P)" = "$(pwd -P)" ] &&
    [ "$(cd "$dir" 2>/dev/null && pwd -P)" = "$(cd "$1" && pwd -P)" ]
}

cmake_configure_once() {
  local folder="$1"
  shift
  if [ -f "$folder/CMakeCache.txt" ] && ! cmake_folder_is_ours "$folder"; then
    echo "== $folder was configured for $(cmake_cache_entry "$folder" CMAKE_HOME_DIRECTORY)" \
      "(in $(cmake_cache_entry "$folder" CMAKE_CACHEFILE_DIR)): made again for $(pwd -P)"
    rm -rf "$folder"
  fi
  [ ! -f "$folder/CMakeCache.txt" ] || return 0
  cmake -S . -B "$folder" "$@" >/dev/null || { rm -f "$folder/CMakeCache.txt"; return 1; }
}
