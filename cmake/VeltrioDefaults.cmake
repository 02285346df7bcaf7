# A Debian package's build flags as dpkg-buildflags gives them (fortify, stack protector, relro,
# bindnow), for every target of ours. The build type still chooses optimisation and debug
# information; a sanitizer build goes without them.
option(VELTRIO_DEBIAN_BUILDFLAGS "Build with the hardening flags of a Debian package" ${PROJECT_IS_TOP_LEVEL})
set(VELTRIO_HARDENING_COMPILE "")
set(VELTRIO_HARDENING_LINK "")
find_program(VELTRIO_DPKG_BUILDFLAGS dpkg-buildflags)
if(VELTRIO_DEBIAN_BUILDFLAGS AND VELTRIO_DPKG_BUILDFLAGS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${VELTRIO_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9sgz]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    # Fortify needs the optimiser; without it glibc only warns.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
    endif()
    # Debian 12's dpkg-buildflags stops at fortify level 2 and leaves out stack clash and control
    # flow protection; later releases add them on amd64, and so do we.
    if(kind STREQUAL "CXXFLAGS")
      list(APPEND flags -fstack-clash-protection)
      if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
        list(APPEND flags -fcf-protection)
      endif()
    endif()
    list(TRANSFORM flags REPLACE "^-D_FORTIFY_SOURCE=2$" "-D_FORTIFY_SOURCE=3")
    if(kind STREQUAL "LDFLAGS")
      list(APPEND VELTRIO_HARDENING_LINK ${flags})
    else()
      list(APPEND VELTRIO_HARDENING_COMPILE ${flags})
    endif()
  endforeach()
  message(STATUS "Debian build flags: ${VELTRIO_HARDENING_COMPILE} ${VELTRIO_HARDENING_LINK}")
endif()

# Settings every target of ours shares; kept per target so a parent project's flags stay its own.
function(veltrio_defaults target)
  target_compile_options(${target} PRIVATE ${VELTRIO_HARDENING_COMPILE})
  target_link_options(${target} PRIVATE ${VELTRIO_HARDENING_LINK})
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
  # Every 8-bit <-> QString conversion must be spelled out: the card is Windows-1252, not UTF-8.
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
                                                QT_USE_QSTRINGBUILDER)
endfunction()
