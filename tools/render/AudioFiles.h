#pragma once

// Audio files through libsndfile, one include for code that reads, plans and writes them:
// the reader, the output's plan and the writer, each a unit of its own.
#include "OutputPlan.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
