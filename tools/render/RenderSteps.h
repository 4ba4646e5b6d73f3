#pragma once

// The steps of rendering one file, in the order renderFile (RenderJob.cpp) runs them.
// A batch (Batch.cpp) runs them for each file, -j files at a time.
//
//   1. open       openAudio             SoundFileReader  input and sidechain through libsndfile, by content
//   2. plan       planOutput            OutputPlan      container and depth from the output's extension
//   3. guard      checkWrites           SafePaths       nothing read is ever written over
//   4. configure  configure             ProcessorSettings  state, preset, then each --set
//   5. prepare    TemporaryFile         SafePaths       beside each target, before any work
//   6. render     renderStream          RenderLoop      read, process, align, convert, write; block by block
//                 (copyStream           RenderLoop      64-bit floats the settings leave unchanged: read, write)
//   7. commit     SoundFileWriter::close, TemporaryFile::commit
//                                       SoundFileWriter, SafePaths  every byte checked, synced, renamed over the target
//   8. report     summaryLine           Summary         one line, unless --quiet
//
// The steps are the library lumbrel_render, which the command (Main.cpp) and the tests link.

#include "OutputPlan.h"
#include "ProcessorSettings.h"
#include "RenderLoop.h"
#include "SafePaths.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "Summary.h"
