#pragma once

#include "SafePaths.h"

#include <sndfile.h>

namespace lumbrel::render
{
/** Opens `file` for libsndfile to write `info`'s format into, through the TemporaryFile's own
    calls only. Null, as sf_open_virtual, when libsndfile refuses the format. */
SNDFILE* openSndfileWriting (TemporaryFile& file, SF_INFO& info);

/** Closes a handle from openSndfileWriting: fails with the file system's reason first, then
    with libsndfile's (the last frames, pages and header sizes are written now). */
void closeSndfileWriting (SNDFILE* handle, TemporaryFile& file);
} // namespace lumbrel::render
