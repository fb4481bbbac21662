# Warnings and sanitizers travel as INTERFACE targets, so that each target
# opts in explicitly and no global flag leaks into third-party code.

add_library(vektora_warnings INTERFACE)
target_compile_options(vektora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wcast-align -Wunused
  -Woverloaded-virtual -Wformat=2)

add_library(vektora_sanitizers INTERFACE)
if(VEKTORA_SANITIZE)
  string(REPLACE "," ";" _vektora_san_list "${VEKTORA_SANITIZE}")
  set(_vektora_san_flags -fno-omit-frame-pointer)
  foreach(_san IN LISTS _vektora_san_list)
    list(APPEND _vektora_san_flags -fsanitize=${_san})
  endforeach()
  if("undefined" IN_LIST _vektora_san_list)
    list(APPEND _vektora_san_flags -fno-sanitize-recover=all)
  endif()
  target_compile_options(vektora_sanitizers INTERFACE ${_vektora_san_flags})
  target_link_options(vektora_sanitizers INTERFACE ${_vektora_san_flags})
endif()
