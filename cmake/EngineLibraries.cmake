# The engine's transform (FFTW, single precision) and vector maths (Highway), as the shipped
# binaries carry them: a bundle copied to another distribution must load without either.
#
# FFTW is linked from Debian's static archive, whose objects are position-independent, and
# its symbols stay inside each binary, so a host's or another plug-in's FFTW never meets ours.
# Highway's run-time dispatch has no static archive in Debian: each bundle carries a copy of
# the shared library beside its module, and the module finds it through $ORIGIN.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMBREL_FFTW REQUIRED fftw3f)
pkg_check_modules(LUMBREL_HWY REQUIRED IMPORTED_TARGET libhwy)
find_library(LUMBREL_FFTW_ARCHIVE NAMES libfftw3f.a HINTS ${LUMBREL_FFTW_LIBRARY_DIRS} REQUIRED)

add_library(lumbrel_engine_libs INTERFACE)
target_include_directories(lumbrel_engine_libs INTERFACE ${LUMBREL_FFTW_INCLUDE_DIRS})
target_link_libraries(lumbrel_engine_libs INTERFACE "${LUMBREL_FFTW_ARCHIVE}" PkgConfig::LUMBREL_HWY m)
target_link_options(lumbrel_engine_libs INTERFACE "LINKER:--exclude-libs,libfftw3f.a")

# The file the loader looks for: the library named by its SONAME (libhwy.so.1).
file(GLOB lumbrel_hwy_runtime "${LUMBREL_HWY_LIBDIR}/libhwy.so.[0-9]")
if(NOT lumbrel_hwy_runtime)
    message(FATAL_ERROR "no libhwy.so.N in ${LUMBREL_HWY_LIBDIR}")
endif()

# Puts Highway's library beside the binary `target` builds, and has the binary look there
# first, before the system's.
function(lumbrel_carry_highway target)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${lumbrel_hwy_runtime}" "$<TARGET_FILE_DIR:${target}>"
        VERBATIM)
endfunction()
