#pragma once

// The steps of rendering one file, in the order renderFile (RenderJob.cpp) runs them.
// A batch (Batch.cpp) runs them for each file, -j files at a time.
//
//   1. open       openAudio             AudioFiles      input and sidechain, reader chosen by content
//   2. plan       planOutput            AudioFiles      writer and depth from the output's extension
//   3. guard      checkWrites           SafePaths       nothing read is ever written over
//   4. configure  configure             ProcessorSettings  state, preset, then each --set
//   5. prepare    TemporaryFile         SafePaths       beside each target, before any work
//   6. render     renderStream          RenderLoop      read, process, align, convert, write; block by block
//   7. commit     TemporaryFile::commit SafePaths       renamed over the targets
//   8. report     summaryLine           Summary         one line, unless --quiet

#include "AudioFiles.h"
#include "ProcessorSettings.h"
#include "RenderLoop.h"
#include "SafePaths.h"
#include "Summary.h"
