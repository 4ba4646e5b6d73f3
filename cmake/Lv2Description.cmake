# Completes the LV2 description that JUCE's helper writes after each link of the LV2 binary
# (scale points, float literals, units, logarithmic ranges, licence, class, sidechain ports,
# the unnamed preset): cmake/fix-lv2-ttl.py says what and why. What it says of each parameter
# comes from the parameter table, through a small program that prints it.
if(TARGET Lumbrel_LV2)
    # With JUCE's entry points renamed, ours stand around them and give each parameter a
    # control port, which the description then lists.
    set(lumbrel_parameter_ports "")
    if(LUMBREL_LV2_ENTRY_POINTS_OURS)
        target_sources(Lumbrel_LV2 PRIVATE Source/plugin/Lv2EntryPoints.cpp Source/plugin/Lv2InstanceEnd.cpp)
        set(lumbrel_parameter_ports "--parameter-ports")
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_executable(lumbrel_parameter_table tools/parameter-table/Main.cpp)
    target_include_directories(lumbrel_parameter_table PRIVATE "${CMAKE_SOURCE_DIR}/Source")
    add_dependencies(Lumbrel_LV2 lumbrel_parameter_table)
    set(lumbrel_parameter_lines "${CMAKE_BINARY_DIR}/lv2-parameters.tsv")
    # POST_BUILD commands run in the order they are added: these after JUCE's helper.
    add_custom_command(TARGET Lumbrel_LV2 POST_BUILD
        COMMAND lumbrel_parameter_table "${lumbrel_parameter_lines}"
        COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/cmake/fix-lv2-ttl.py" "$<TARGET_FILE_DIR:Lumbrel_LV2>" "${lumbrel_parameter_lines}" ${lumbrel_parameter_ports}
        VERBATIM)
endif()
