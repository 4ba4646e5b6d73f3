# Our own code builds with -Wall -Wextra -Wshadow, and with LUMBREL_WERROR (as CI builds it)
# a warning in it fails the build. JUCE's code keeps its own warnings to itself: its module
# sources get none of these flags, and its include folders count as system folders, whose
# warnings the compiler does not report where our code includes or instantiates them.
option(LUMBREL_WERROR "Fail the build on a warning in our own code" OFF)

set(lumbrel_our_warning_flags -Wall -Wextra -Wshadow)
if(LUMBREL_WERROR)
    list(APPEND lumbrel_our_warning_flags -Werror)
endif()

# Called after find_package(JUCE), in the folder that called it, where JUCE's module targets live.
function(lumbrel_treat_juce_headers_as_system)
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^juce_" AND type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
            if(folders)
                set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${folders})
            endif()
        endif()
    endforeach()
endfunction()

# Called once every target exists: the flags go on each of our source files, in every target
# of this folder and the folders below it.
function(lumbrel_warn_in_our_code folder)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            get_target_property(sources ${target} SOURCES)
            get_target_property(target_folder ${target} SOURCE_DIR)
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_folder}" OUTPUT_VARIABLE path)
                if(path MATCHES "^${CMAKE_SOURCE_DIR}/(Source|tools|tests|bench)/.*\\.(cpp|c)$")
                    set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${lumbrel_our_warning_flags})
                endif()
            endforeach()
        endif()
    endforeach()
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        lumbrel_warn_in_our_code("${subfolder}")
    endforeach()
endfunction()
