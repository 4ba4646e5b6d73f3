# The plug-in: one shared-code library (JUCE modules, the plug-in shell, settings and
# editor, compiled once, on top of the engine library) that every format, the tests and
# the tools link.

set(lumbrel_formats VST3 LV2 Standalone)
if(APPLE)
    list(APPEND lumbrel_formats AU)
endif()

set(LUMBREL_LV2_URI "https://lumbrel.audio/plugins/lumbrel")

juce_add_plugin(Lumbrel
    PRODUCT_NAME "Lumbrel"
    COMPANY_NAME "${LUMBREL_COMPANY_NAME}"
    COMPANY_WEBSITE "https://lumbrel.audio"
    BUNDLE_ID "audio.lumbrel.Lumbrel"
    PLUGIN_MANUFACTURER_CODE Lmbr
    PLUGIN_CODE Lmbl
    DESCRIPTION "Dynamic resonance suppressor"
    FORMATS ${lumbrel_formats}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Dynamics EQ
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${LUMBREL_LV2_URI}"
    LV2_SHARED_LIBRARY_NAME Lumbrel)

# Each format's binary carries Highway's library beside it (cmake/EngineLibraries.cmake).
foreach(format IN LISTS lumbrel_formats)
    if(TARGET Lumbrel_${format})
        lumbrel_carry_highway(Lumbrel_${format})
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Lv2Description.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceWrapperStaticTls.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ThreadSanitizedModules.cmake)

target_sources(Lumbrel PRIVATE
    Source/plugin/PluginProcessor.cpp
    Source/plugin/Parameters.cpp
    Source/plugin/Lv2ParameterPorts.cpp
    Source/plugin/ValueText.cpp
    Source/plugin/StateBlock.cpp
    Source/settings/ParameterValues.cpp
    Source/settings/FactoryPresets.cpp
    Source/settings/UserPresets.cpp
    Source/settings/SmallFile.cpp
    Source/settings/ABCompare.cpp
    Source/settings/EditHistory.cpp
    Source/gui/PluginEditor.cpp
    Source/gui/PresetMenu.cpp
    Source/gui/ChannelBadge.cpp
    Source/gui/SpectrumView.cpp
    Source/gui/AnalyserPlot.cpp
    Source/gui/SensitivityNodes.cpp
    Source/gui/EditorDialogs.cpp
    Source/gui/look/Theme.cpp
    Source/gui/look/LookAndFeel.cpp
    Source/gui/look/KnobArt.cpp
    Source/gui/look/KeyCapArt.cpp
    Source/gui/look/Backdrop.cpp
    Source/gui/look/PathRaster.cpp
    Source/gui/look/OpaqueImageBlit.cpp
    Source/gui/look/StrokeOutline.cpp)

target_include_directories(Lumbrel PUBLIC "${CMAKE_SOURCE_DIR}/Source")

# The panel's typefaces, compiled in: the plug-in never reads font files at run time.
juce_add_binary_data(LumbrelFonts SOURCES
    ${CMAKE_SOURCE_DIR}/Resources/IBMPlexMono-Regular.ttf
    ${CMAKE_SOURCE_DIR}/Resources/IBMPlexMono-SemiBold.ttf
    ${CMAKE_SOURCE_DIR}/Resources/Anton-Regular.ttf
    ${CMAKE_SOURCE_DIR}/Resources/CinzelDecorative-Bold.ttf)
# Hidden, so the LV2 binary exports only its entry points and not the font data's names.
set_target_properties(LumbrelFonts PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Debian's JUCE defines the LV2 URI as the bare plug-in name, which no LV2 host can load;
# our definition comes first and wins.
target_compile_definitions(Lumbrel PUBLIC
    JucePlugin_LV2URI="${LUMBREL_LV2_URI}"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_JACK=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Debian builds juce_graphics against the system libpng and libjpeg. JUCE's FLAC and Ogg
# Vorbis readers are off: the plug-in reads no audio files (the renderer reads them through
# libsndfile), and the Standalone would otherwise need Debian's FLAC and Vorbis libraries.
pkg_check_modules(LUMBREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)

target_link_libraries(Lumbrel
    PRIVATE
        LumbrelFonts
        juce::juce_audio_utils
        PkgConfig::LUMBREL_SYSTEM_LIBS
    PUBLIC
        lumbrel_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

set_target_properties(Lumbrel PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Non-plug-in programs (tests, tools, benchmarks) link the shared code through this,
# seeing the module headers and settings the library was built with.
function(lumbrel_link_shared_code target)
    target_link_libraries(${target} PRIVATE Lumbrel)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Lumbrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Lumbrel,COMPILE_DEFINITIONS>)
endfunction()
