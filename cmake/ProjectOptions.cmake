# Warnings and sanitizers travel as INTERFACE targets, so that each target
# opts in explicitly and no global flag leaks into third-party code.

option(VEKTORA_WARNINGS_AS_ERRORS "Treat the project's warnings as errors (./test.sh turns it on)" OFF)

add_library(vektora_warnings INTERFACE)
target_compile_options(vektora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wcast-align -Wunused
  -Woverloaded-virtual -Wformat=2)
if(VEKTORA_WARNINGS_AS_ERRORS)
  target_compile_options(vektora_warnings INTERFACE -Werror)
endif()

# Sanitizer selection: "", "address,undefined" or "thread".
set(VEKTORA_SANITIZE "" CACHE STRING "Sanitizers to build with (comma separated)")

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
