# JUCE 7.0.5's VST3 wrapper copies each bus's channel mapping, a std::vector<int>, on every
# processed block (`const auto mapping = map[busIndex];` in juce_VST3Common.h): a malloc on
# the audio thread. Later JUCE releases take a reference there.
#
# Included before find_package(JUCE). When the installed JUCE 7.0.5 has that line, its
# module folder is copied into the build tree with the line corrected, and find_package
# reads a copy of JUCE's package file that differs from the installed one only in the
# module folder it names. A JUCE without the line is used as installed.

set(lumbrel_mapping_copy "const auto mapping = map[busIndex];")
set(lumbrel_mapping_reference "const auto& mapping = map[busIndex];")
set(lumbrel_mapping_header "juce_audio_processors/format_types/juce_VST3Common.h")
set(lumbrel_fixed_modules "${CMAKE_BINARY_DIR}/juce-7.0.5-fixed/modules")
set(lumbrel_fixed_package "${CMAKE_BINARY_DIR}/juce-7.0.5-fixed/package")

find_path(LUMBREL_INSTALLED_JUCE_PACKAGE JUCEConfig.cmake
    PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 lib/cmake/JUCE-7.0.5
    NO_DEFAULT_PATH)

function(lumbrel_fix_juce_vst3_mapping)
    # Forget a copy chosen by an earlier configure; it is chosen again below if still needed.
    if(JUCE_DIR STREQUAL lumbrel_fixed_package)
        unset(JUCE_DIR CACHE)
    endif()
    if(NOT LUMBREL_INSTALLED_JUCE_PACKAGE)
        return()
    endif()

    file(READ "${LUMBREL_INSTALLED_JUCE_PACKAGE}/JUCEConfig.cmake" config)
    if(NOT config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
        message(FATAL_ERROR "JUCEConfig.cmake names no module folder; the VST3 mapping fix needs revisiting")
    endif()
    set(modules "${CMAKE_MATCH_1}")

    file(READ "${modules}/${lumbrel_mapping_header}" header)
    string(REPLACE "${lumbrel_mapping_copy}" "${lumbrel_mapping_reference}" fixed "${header}")
    string(LENGTH "${header}" before)
    string(LENGTH "${fixed}" after)
    math(EXPR occurrences "(${after} - ${before})")   # the fix adds one character per line

    if(occurrences EQUAL 0)
        message(STATUS "JUCE's VST3 wrapper already takes the channel mapping by reference")
        return()
    elseif(NOT occurrences EQUAL 1)
        message(FATAL_ERROR "${lumbrel_mapping_header} copies the channel mapping ${occurrences} times; the fix expects once")
    endif()

    # file(READ) drops carriage returns; JUCE's sources end their lines with CR LF.
    file(READ "${modules}/${lumbrel_mapping_header}" header_bytes HEX)
    if(header_bytes MATCHES "0d0a")
        string(REPLACE "\n" "\r\n" fixed "${fixed}")
    endif()

    file(COPY "${modules}/" DESTINATION "${lumbrel_fixed_modules}" PATTERN juce_VST3Common.h EXCLUDE)
    # Rewritten only when it differs, so a reconfigure does not rebuild the wrapper.
    file(WRITE "${lumbrel_fixed_package}/juce_VST3Common.h" "${fixed}")
    file(COPY_FILE "${lumbrel_fixed_package}/juce_VST3Common.h" "${lumbrel_fixed_modules}/${lumbrel_mapping_header}"
         ONLY_IF_DIFFERENT)

    string(REPLACE "${modules}" "${lumbrel_fixed_modules}" config "${config}")
    string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${LUMBREL_INSTALLED_JUCE_PACKAGE}" config "${config}")
    file(WRITE "${lumbrel_fixed_package}/JUCEConfig.cmake" "${config}")
    file(COPY "${LUMBREL_INSTALLED_JUCE_PACKAGE}/JUCEConfigVersion.cmake" DESTINATION "${lumbrel_fixed_package}")

    set(JUCE_DIR "${lumbrel_fixed_package}" PARENT_SCOPE)
    message(STATUS "JUCE modules from ${lumbrel_fixed_modules} (VST3 channel mapping taken by reference)")
endfunction()

lumbrel_fix_juce_vst3_mapping()
