# The plug-in: one shared-code library (JUCE modules and our sources, compiled once)
# that every format, the tests and the tools link.

set(lumbrel_formats VST3 LV2 Standalone)
if(APPLE)
    list(APPEND lumbrel_formats AU)
endif()

set(LUMBREL_LV2_URI "https://lumbrel.audio/plugins/lumbrel")

juce_add_plugin(Lumbrel
    PRODUCT_NAME "Lumbrel"
    COMPANY_NAME "Lumbrel Audio"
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

include(${CMAKE_CURRENT_LIST_DIR}/Lv2Description.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceVst3StaticTls.cmake)

target_sources(Lumbrel PRIVATE
    Source/PluginProcessor.cpp
    Source/PluginEditor.cpp
    Source/Theme.cpp
    Source/LookAndFeel.cpp
    Source/ChannelBadge.cpp
    Source/SpectrumView.cpp
    Source/Backdrop.cpp
    Source/Parameters.cpp
    Source/ValueText.cpp
    Source/Presets.cpp
    Source/UserPresets.cpp
    Source/ABCompare.cpp
    Source/EditHistory.cpp
    Source/EditorDialogs.cpp
    Source/StateBlock.cpp
    Source/dsp/Fft.cpp
    Source/dsp/BinMaths.cpp
    Source/dsp/BinMathsReference.cpp
    Source/dsp/SampleLoops.cpp
    Source/dsp/RangeMaximum.cpp
    Source/dsp/ResonanceSuppressor.cpp
    Source/dsp/ChannelAnalysis.cpp
    Source/dsp/SidechainSignal.cpp
    Source/dsp/EngineBlock.cpp
    Source/dsp/Detection.cpp
    Source/dsp/GainSmoothing.cpp
    Source/dsp/DisplayFeed.cpp)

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
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Debian's JUCE reads FLAC and Ogg Vorbis through the system libraries but does not link them.
find_package(PkgConfig REQUIRED)
# Debian also builds juce_graphics against the system libpng and libjpeg.
pkg_check_modules(LUMBREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg)

# The engine's transform (FFTW, single precision) and vector maths (Highway).
pkg_check_modules(LUMBREL_DSP_LIBS REQUIRED IMPORTED_TARGET fftw3f libhwy)

target_link_libraries(Lumbrel
    PRIVATE
        LumbrelFonts
        juce::juce_audio_utils
        PkgConfig::LUMBREL_SYSTEM_LIBS
        PkgConfig::LUMBREL_DSP_LIBS
        fftw3f_threads
    PUBLIC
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
