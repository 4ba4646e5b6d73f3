# Built with clang's ThreadSanitizer (scripts/test-tsan.sh), the plug-in modules find the
# sanitizer's runtime in the program that loads them, which clang links it into. JUCE links
# plug-in modules with --no-undefined, which would refuse that; the option after it wins.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    foreach(format IN ITEMS VST3 LV2)
        if(TARGET Lumbrel_${format})
            target_link_options(Lumbrel_${format} PRIVATE "-Wl,-z,undefs")
        endif()
    endforeach()
endif()
