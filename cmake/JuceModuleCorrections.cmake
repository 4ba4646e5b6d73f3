# Faults of JUCE 7.0.5, the JUCE Debian installs, and two renames our LV2 entry points need.
# Each correction names one line of the installed module sources and what it becomes.
#
# Included before find_package(JUCE). When the installed JUCE 7.0.5 has a faulty line, its
# module folder is copied into the build tree with the line corrected, and find_package
# reads a copy of JUCE's package file that differs from the installed one only in the
# module folder it names. A correction whose line is not there is skipped (a JUCE without
# the fault); with none to make, JUCE is used as installed.

# VST3: the wrapper copies each bus's channel mapping, a std::vector<int>, on every
# processed block: a malloc on the audio thread. Later releases take a reference there.
list(APPEND lumbrel_juce_corrections vst3-channel-mapping)
set(lumbrel_juce_vst3-channel-mapping_file "juce_audio_processors/format_types/juce_VST3Common.h")
set(lumbrel_juce_vst3-channel-mapping_from "const auto mapping = map[busIndex];")
set(lumbrel_juce_vst3-channel-mapping_to "const auto& mapping = map[busIndex];")

# LV2: a numeric option is read only when its atom is exactly as large as its type. Audacity
# passes the block lengths as an atom:Int of 8 bytes (a size_t), so the wrapper found no
# maximum block length and refused to instantiate. An atom larger than its type is read
# from its first bytes: an Int from four, a Long from eight.
list(APPEND lumbrel_juce_corrections lv2-option-size)
set(lumbrel_juce_lv2-option-size_file "juce_audio_processors/format_types/juce_LV2Common.h")
set(lumbrel_juce_lv2-option-size_from "if (atom.type == head.urid && atom.size == sizeof (Head))")
set(lumbrel_juce_lv2-option-size_to "if (atom.type == head.urid && atom.size >= sizeof (Head))")

# AudioProcessor: the latency is a plain int, written on the plug-in's threads (in a plug-in
# on Linux, JUCE's own message thread among them) and read on the host's, which a VST3 host
# does whenever it likes. As an atomic, neither thread can see half a change; ThreadSanitizer
# saw the race in the stress host.
list(APPEND lumbrel_juce_corrections processor-latency-atomic)
set(lumbrel_juce_processor-latency-atomic_file "juce_audio_processors/processors/juce_AudioProcessor.h")
set(lumbrel_juce_processor-latency-atomic_from "int blockSize = 0, latencySamples = 0;")
set(lumbrel_juce_processor-latency-atomic_to "int blockSize = 0; std::atomic<int> latencySamples { 0 };")

# LV2: the wrapper keeps one plain flag that says "this parameter change comes from the
# host; do not send it back". The audio thread sets it while applying the host's automation,
# and the message thread reads it when a state restore or the editor changes a parameter: a
# race, in which the message thread's change can be dropped instead of reaching the host.
# Thread-local, as the VST3 wrapper keeps its own such flag, each thread ignores only the
# changes it makes itself (cmake/JuceWrapperStaticTls.cmake keeps it off the allocator).
list(APPEND lumbrel_juce_corrections lv2-parameter-echo-flag)
set(lumbrel_juce_lv2-parameter-echo-flag_file "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(lumbrel_juce_lv2-parameter-echo-flag_from "bool ignoreCallbacks = false;")
set(lumbrel_juce_lv2-parameter-echo-flag_to "static inline thread_local bool ignoreCallbacks = false;")

# LV2: the wrapper's entry points become plain functions, so that ours
# (Source/plugin/Lv2EntryPoints.cpp) can stand around them and give every parameter a control
# port as well as its patch property: JUCE 7's wrapper declares no such ports and drops a
# host's connection to any port it did not declare.
list(APPEND lumbrel_juce_corrections lv2-plugin-entry-point)
set(lumbrel_juce_lv2-plugin-entry-point_file "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(lumbrel_juce_lv2-plugin-entry-point_from "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)")
set(lumbrel_juce_lv2-plugin-entry-point_to "const LV2_Descriptor* juceLv2Descriptor (uint32_t index)")
list(APPEND lumbrel_juce_corrections lv2-ui-entry-point)
set(lumbrel_juce_lv2-ui-entry-point_file "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(lumbrel_juce_lv2-ui-entry-point_from "LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)")
set(lumbrel_juce_lv2-ui-entry-point_to "const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index)")

set(lumbrel_fixed_modules "${CMAKE_BINARY_DIR}/juce-7.0.5-fixed/modules")
set(lumbrel_fixed_package "${CMAKE_BINARY_DIR}/juce-7.0.5-fixed/package")

find_path(LUMBREL_INSTALLED_JUCE_PACKAGE JUCEConfig.cmake
    PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 lib/cmake/JUCE-7.0.5
    NO_DEFAULT_PATH)

function(lumbrel_correct_juce_modules)
    # Forget a copy chosen by an earlier configure; it is chosen again below if still needed.
    if(JUCE_DIR STREQUAL lumbrel_fixed_package)
        unset(JUCE_DIR CACHE)
    endif()
    if(NOT LUMBREL_INSTALLED_JUCE_PACKAGE)
        return()
    endif()

    file(READ "${LUMBREL_INSTALLED_JUCE_PACKAGE}/JUCEConfig.cmake" config)
    if(NOT config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
        message(FATAL_ERROR "JUCEConfig.cmake names no module folder; the JUCE corrections need revisiting")
    endif()
    set(modules "${CMAKE_MATCH_1}")

    set(corrected_files "")
    set(applied "")
    foreach(name IN LISTS lumbrel_juce_corrections)
        set(file "${lumbrel_juce_${name}_file}")
        get_filename_component(leaf "${file}" NAME)
        # A file with several corrections takes each on top of the ones before.
        if(file IN_LIST corrected_files)
            set(source "${corrected_${leaf}}")
        else()
            file(READ "${modules}/${file}" source)
        endif()
        string(REPLACE "${lumbrel_juce_${name}_from}" "@LUMBREL_CORRECTED@" marked "${source}")
        string(REGEX MATCHALL "@LUMBREL_CORRECTED@" found "${marked}")
        list(LENGTH found occurrences)
        if(occurrences EQUAL 0)
            message(STATUS "JUCE needs no correction ${name}")
            continue()
        elseif(NOT occurrences EQUAL 1)
            message(FATAL_ERROR "${file} has the line of correction ${name} ${occurrences} times; it expects once")
        endif()
        string(REPLACE "@LUMBREL_CORRECTED@" "${lumbrel_juce_${name}_to}" fixed "${marked}")
        set(corrected_${leaf} "${fixed}")
        if(NOT file IN_LIST corrected_files)
            list(APPEND corrected_files "${file}")
        endif()
        list(APPEND applied "${name}")
        message(STATUS "JUCE module source corrected: ${name}")
    endforeach()

    if("lv2-plugin-entry-point" IN_LIST applied AND "lv2-ui-entry-point" IN_LIST applied)
        set(LUMBREL_LV2_ENTRY_POINTS_OURS TRUE PARENT_SCOPE)
    endif()

    foreach(file IN LISTS corrected_files)
        get_filename_component(leaf "${file}" NAME)
        set(fixed "${corrected_${leaf}}")
        # file(READ) drops carriage returns; JUCE's sources end their lines with CR LF.
        file(READ "${modules}/${file}" bytes HEX)
        if(bytes MATCHES "0d0a")
            string(REPLACE "\n" "\r\n" fixed "${fixed}")
        endif()
        # Rewritten only when it differs, so a reconfigure does not rebuild the wrapper.
        file(WRITE "${lumbrel_fixed_package}/${leaf}" "${fixed}")
    endforeach()

    if(NOT corrected_files)
        return()
    endif()

    set(excluded "")
    foreach(file IN LISTS corrected_files)
        get_filename_component(leaf "${file}" NAME)
        list(APPEND excluded PATTERN "${leaf}" EXCLUDE)
    endforeach()
    file(COPY "${modules}/" DESTINATION "${lumbrel_fixed_modules}" ${excluded})
    foreach(file IN LISTS corrected_files)
        get_filename_component(leaf "${file}" NAME)
        file(COPY_FILE "${lumbrel_fixed_package}/${leaf}" "${lumbrel_fixed_modules}/${file}" ONLY_IF_DIFFERENT)
    endforeach()

    string(REPLACE "${modules}" "${lumbrel_fixed_modules}" config "${config}")
    string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${LUMBREL_INSTALLED_JUCE_PACKAGE}" config "${config}")
    file(WRITE "${lumbrel_fixed_package}/JUCEConfig.cmake" "${config}")
    file(COPY "${LUMBREL_INSTALLED_JUCE_PACKAGE}/JUCEConfigVersion.cmake" DESTINATION "${lumbrel_fixed_package}")

    set(JUCE_DIR "${lumbrel_fixed_package}" PARENT_SCOPE)
    message(STATUS "JUCE modules from ${lumbrel_fixed_modules}")
endfunction()

lumbrel_correct_juce_modules()
