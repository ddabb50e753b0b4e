# The hardening Debian builds its packages with, as options of qvrlt_options, the
# target every target of the project links.
# Translating plain and commented sources of a few hundred MiB, with and
# without these flags, differed by less than the noise (under 3%).

option(QVRLT_HARDEN "Build with the usual hardening flags (fortify, stack protection, PIE, full RELRO)" ON)
if(NOT QVRLT_HARDEN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# qvrlt_harden_compile(FLAG...): each flag the compiler accepts.
function(qvrlt_harden_compile)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "QVRLT_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      target_compile_options(qvrlt_options INTERFACE ${flag})
    endif()
  endforeach()
endfunction()

qvrlt_harden_compile(-fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  qvrlt_harden_compile(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  qvrlt_harden_compile(-mbranch-protection=standard)
endif()

# The fortified string functions need optimisation (glibc warns without it),
# and the sanitizers check the same calls more thoroughly. -U first, as some
# compilers define it already and a redefinition warns.
if(NOT QVRLT_SANITIZE)
  target_compile_options(qvrlt_options INTERFACE
                         "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()

# Position-independent executables. -fPIE, not the -fPIC CMake gives a static
# library: the core library only ever links into these programs.
check_cxx_compiler_flag(-fPIE QVRLT_HAS_FPIE)
check_linker_flag(CXX -pie QVRLT_HAS_PIE)
if(QVRLT_HAS_FPIE AND QVRLT_HAS_PIE)
  target_compile_options(qvrlt_options INTERFACE -fPIE)
  target_link_options(qvrlt_options INTERFACE "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
endif()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" QVRLT_HAS_RELRO_NOW)
if(QVRLT_HAS_RELRO_NOW)
  target_link_options(qvrlt_options INTERFACE "LINKER:-z,relro,-z,now")
endif()
