# Completes the LV2 description that JUCE's helper writes after each link of the LV2 binary
# (scale points, float literals, units, logarithmic ranges, licence, class, sidechain ports,
# the unnamed preset): cmake/fix-lv2-ttl.py says what and why.
if(TARGET Lumbrel_LV2)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    # POST_BUILD commands run in the order they are added: this one after JUCE's helper.
    add_custom_command(TARGET Lumbrel_LV2 POST_BUILD
        COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/cmake/fix-lv2-ttl.py" "$<TARGET_FILE_DIR:Lumbrel_LV2>"
        VERBATIM)
endif()
