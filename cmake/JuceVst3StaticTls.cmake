# JUCE 7.0.5's VST3 wrapper keeps a thread_local flag (inParameterChangedCallback) that the
# audio thread sets whenever the host automates a parameter. In a plug-in loaded with
# dlopen, a thread_local of the default TLS model is allocated by the dynamic loader, with
# malloc inside __tls_get_addr, the first time each thread touches it: on the audio thread.
# The initial-exec model puts it in the static TLS the loader reserves for such modules when
# a thread starts, so touching it never allocates. The flag is one byte.
if(TARGET Lumbrel_VST3 AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_options(Lumbrel_VST3 PRIVATE -ftls-model=initial-exec)
endif()
