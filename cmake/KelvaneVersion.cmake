# KELVANE_VERSION: the package's version, whose one source is pyproject.toml. scikit-build-core
# passes it (SKBUILD_PROJECT_VERSION_FULL); a plain cmake build (the tests, the Windows
# cross-build) reads it from pyproject.toml itself.
function(kelvane_version ROOT)
  if(DEFINED SKBUILD_PROJECT_VERSION_FULL)
    set(version "${SKBUILD_PROJECT_VERSION_FULL}")
  else()
    file(STRINGS ${ROOT}/pyproject.toml line REGEX "^version *= *\"[^\"]+\"" LIMIT_COUNT 1)
    string(REGEX REPLACE "^version *= *\"([^\"]+)\".*" "\\1" version "${line}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ROOT}/pyproject.toml)
  endif()
  if(NOT version)
    message(FATAL_ERROR "no version in ${ROOT}/pyproject.toml")
  endif()
  set(KELVANE_VERSION "${version}" PARENT_SCOPE)
endfunction()
