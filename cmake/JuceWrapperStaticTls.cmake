# JUCE 7.0.5's plug-in wrappers keep thread_local flags that the audio thread sets whenever
# the host automates a parameter: the VST3 wrapper's inParameterChangedCallback, and the LV2
# wrapper's ignoreCallbacks as corrected in cmake/JuceModuleCorrections.cmake. In a plug-in
# loaded with dlopen, a thread_local of the default TLS model is allocated by the dynamic
# loader, with malloc inside __tls_get_addr, the first time each thread touches it: on the
# audio thread. The initial-exec model puts it in the static TLS the loader reserves for such
# modules when a thread starts, so touching it never allocates. Each flag is one byte.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(format IN ITEMS VST3 LV2)
        if(TARGET Lumbrel_${format})
            target_compile_options(Lumbrel_${format} PRIVATE -ftls-model=initial-exec)
        endif()
    endforeach()
endif()
