# Which sources make each module's plain C++ core and which its binding to the interpreter.
# One rule for every build of the tree (the modules, the fuzz targets): in each part's folder the
# host-facing files end in _py.cpp; strategy/module.cpp and strategy/host/ are host-facing too.
# Sets KELVANE_CORE_SOURCES, KELVANE_BINDING_SOURCES, INSTALLER_CORE_SOURCES and
# INSTALLER_BINDING_SOURCES for the tree rooted at ROOT.
function(kelvane_sources ROOT)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${ROOT}/strategy/*.cpp)
  file(GLOB_RECURSE binding CONFIGURE_DEPENDS ${ROOT}/strategy/*_py.cpp ${ROOT}/strategy/host/*.cpp)
  list(APPEND binding ${ROOT}/strategy/module.cpp)
  list(REMOVE_ITEM all ${binding})
  set(KELVANE_CORE_SOURCES ${all} PARENT_SCOPE)
  set(KELVANE_BINDING_SOURCES ${binding} PARENT_SCOPE)

  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${ROOT}/installer/*.cpp)
  file(GLOB_RECURSE binding CONFIGURE_DEPENDS ${ROOT}/installer/*_py.cpp)
  list(REMOVE_ITEM all ${binding})
  set(INSTALLER_CORE_SOURCES ${all} PARENT_SCOPE)
  set(INSTALLER_BINDING_SOURCES ${binding} PARENT_SCOPE)
endfunction()
