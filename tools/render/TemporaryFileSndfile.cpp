#include "TemporaryFileSndfile.h"

namespace lumbrel::render
{
namespace
{
// libsndfile reads and writes the temporary file through these, so that every write goes
// through its checks and a full disk is reported with the file system's own reason.
sf_count_t fileLength (void* f) { return static_cast<TemporaryFile*> (f)->length(); }
sf_count_t fileSeek (sf_count_t offset, int whence, void* f) { return static_cast<TemporaryFile*> (f)->seek (offset, whence); }
sf_count_t fileRead (void* data, sf_count_t count, void* f)
{
    return static_cast<TemporaryFile*> (f)->read (data, static_cast<size_t> (count));
}
sf_count_t fileWrite (const void* data, sf_count_t count, void* f)
{
    return static_cast<TemporaryFile*> (f)->write (data, static_cast<size_t> (count)) ? count : 0;
}
sf_count_t fileTell (void* f) { return static_cast<TemporaryFile*> (f)->position(); }
} // namespace

SNDFILE* openSndfileWriting (TemporaryFile& file, SF_INFO& info)
{
    SF_VIRTUAL_IO io { fileLength, fileSeek, fileRead, fileWrite, fileTell };
    return sf_open_virtual (&io, SFM_WRITE, &info, &file);
}

void closeSndfileWriting (SNDFILE* handle, TemporaryFile& file)
{
    const int error = sf_close (handle);
    file.throwIfFailed();
    if (error != SF_ERR_NO_ERROR)
        throw Failure ("cannot write output (" + juce::String (sf_error_number (error)) + "): " + file.targetFile().getFullPathName());
}
} // namespace lumbrel::render
